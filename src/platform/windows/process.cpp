#include "platform/windows/process.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/utf8.h"
#include "platform/windows/shared.h"

namespace windows_platform {
namespace {

// Whether `handle` is a console rather than a file, a pipe or a device such as NUL.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

// Whether `window` is shown. USER32 is loaded only here, after a failure, so that a run
// that succeeds never loads it; where it cannot be loaded, nothing counts as shown.
bool IsWindowShown(HWND window) {
  const SystemLibrary user32(L"user32.dll");
  const auto is_visible = user32.Find<BOOL(WINAPI*)(HWND)>("IsWindowVisible");
  return is_visible != nullptr && is_visible(window) != 0;
}

// Keys that are pressed on the way to something else, such as Alt+Tab to another window.
bool IsModifierKey(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN ||
         key == VK_RWIN || key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL;
}

class WindowsProcess final : public Process {
 public:
  // Windows puts the user's locale in force for every process.
  void StartUp() override {}

  SystemResult<std::string> ExecutablePath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return LastFailure();
      // A path that fills the buffer may have been cut, and would name another file.
      if (length < path.size()) return Utf8({path.data(), length});
      if (path.size() >= kLongestPath) return Failure(ERROR_FILENAME_EXCED_RANGE);
      path.resize(std::min(2 * path.size(), kLongestPath));
    }
  }

  void DescribeCodeAddress(const void* address, char* module, std::size_t module_size,
                           std::uintptr_t& offset) override {
    HMODULE holder = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &holder)) {
      holder = GetModuleHandleW(nullptr);
    }
    offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(holder);
    // Static, as the report may be written when memory is exhausted.
    static wchar_t path[kLongestPath];
    const DWORD length = GetModuleFileNameW(holder, path, kLongestPath);
    std::size_t start = std::min<std::size_t>(length, kLongestPath);
    const std::size_t end = start;
    while (start > 0 &&
           !(path[start - 1] < 0x80 && IsDelimiter(static_cast<unsigned char>(path[start - 1])))) {
      --start;
    }
    module[PutUtf8(std::wstring_view(path + start, end - start), module, module_size - 1)] = '\0';
  }

  std::size_t ToConsoleCodePage(char* text, std::size_t length) override {
    static wchar_t wide[kFailureReportSize];
    static char converted[kFailureReportSize];
    if (length > kFailureReportSize) return length;
    const int units = static_cast<int>(PutUtf16({text, length}, wide));
    const int size = WideCharToMultiByte(CP_OEMCP, 0, wide, units, converted,
                                         static_cast<int>(length), nullptr, nullptr);
    // A console code page that would need more room than UTF-8 (only UTF-8 itself,
    // for bytes that start no character) gets the report as it is.
    if (size <= 0) return length;
    std::memcpy(text, converted, static_cast<std::size_t>(size));
    return static_cast<std::size_t>(size);
  }

  void WriteStandardError(const char* data, std::size_t size) override {
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(size), &done, nullptr);
  }
  const char* LineEnd() const override { return "\r\n"; }

  ConsoleFacts DescribeConsole() override {
    ConsoleFacts console;
    DWORD processes[2];
    console.processes = GetConsoleProcessList(processes, static_cast<DWORD>(std::size(processes)));
    const HWND window = GetConsoleWindow();
    if (window != nullptr) {
      console.window =
          IsWindowShown(window) ? ConsoleFacts::Window::kShown : ConsoleFacts::Window::kHidden;
    }
    console.input_is_console = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
    console.error_is_console = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
    return console;
  }

  void WaitForKey(std::uint32_t milliseconds) override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Keys pressed before the question was asked are no answer to it.
    FlushConsoleInputBuffer(input);
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
      if (WaitForSingleObject(input, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0) return;
      INPUT_RECORD record{};
      DWORD read = 0;
      if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
      // Mouse, focus and size events come through the same input.
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
        return;
      }
    }
  }
};

}  // namespace

Process& SystemProcess() {
  static WindowsProcess process;
  return process;
}

}  // namespace windows_platform
