// The Windows side of the console window tests (console_window_test.sh), run under Wine:
//   console_window_helper text
//     prints what the console of the running pageindex.exe shows: its width in columns,
//     then each row of its screen up to the cursor's, all columns;
//   console_window_helper start PROGRAM [ERROR_FILE]
//     starts PROGRAM on this console, its standard error going to ERROR_FILE if given,
//     leaves the console to it alone, and exits with its exit status.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "test_win32.h"

namespace {

DWORD FindProcess(const wchar_t* name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

int PrintConsoleText() {
  const DWORD process = FindProcess(L"pageindex.exe");
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  FreeConsole();
  if (process == 0 || !AttachConsole(process)) {
    std::fprintf(stderr, "cannot attach to the console of pageindex.exe (process %lu)\n",
                 static_cast<unsigned long>(process));
    return 2;
  }
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring text = std::to_wstring(info.dwSize.X) + L'\n';
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), {0, row},
                                &read);
    text += line.substr(0, read) + L'\n';
  }
  CloseHandle(screen);
  FreeConsole();
  const std::string bytes = Narrow(text);
  DWORD written = 0;
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return 0;
}

int StartAlone(const wchar_t* program, const wchar_t* error_file) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE error = error_file == nullptr
                           ? GetStdHandle(STD_ERROR_HANDLE)
                           : CreateFileW(error_file, GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = error;
  std::wstring command = L"\"" + std::wstring(program) + L"\"";
  PROCESS_INFORMATION started{};
  if (error == INVALID_HANDLE_VALUE ||
      !CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &started)) {
    std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
    return 2;
  }
  if (error_file != nullptr) CloseHandle(error);
  // The program is then the only process on the console, as if it had been double-clicked.
  FreeConsole();
  ResumeThread(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(started.hProcess, &status);
  return static_cast<int>(status);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"text") == 0) return PrintConsoleText();
  if ((argc == 3 || argc == 4) && std::wcscmp(argv[1], L"start") == 0)
    return StartAlone(argv[2], argc == 4 ? argv[3] : nullptr);
  std::fprintf(stderr, "usage: console_window_helper text | start PROGRAM [ERROR_FILE]\n");
  return 2;
}
