// test_folder.h on Windows, through the wide Win32 calls (under Wine on the build machine).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <stdexcept>

#include "test_folder.h"
#include "test_win32.h"

std::wstring SystemPath(const std::string& path) { return L"\\\\?\\" + Wide(path); }

bool InGerman() {
  const char* locale = std::getenv("LC_ALL");
  // Only an LC_ALL starting with de_DE counts; the German texts below depend on it.
  return locale != nullptr && std::string(locale).starts_with("de_DE");
}

namespace {

// The program as built, named with the drive through which Windows sees the build tree.
std::string BuiltProgram() {
  // PAGEINDEX_BINARY is a path on the build machine: "/b/pageindex.exe" becomes
  // "Z:\b\pageindex.exe".
  std::string path = "Z:" PAGEINDEX_BINARY;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Removes the folder and everything in it, read-only and hidden files too.
void RemoveTree(const std::string& path) {
  const std::filesystem::path root = SystemPath(path);
  std::error_code ignored;
  for (std::filesystem::recursive_directory_iterator entry(root, ignored), end; entry != end;
       entry.increment(ignored)) {
    // Read-only files cannot be deleted, so every attribute is cleared first; errors are ignored,
    // and what cannot be removed stays.
    SetFileAttributesW(entry->path().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  std::filesystem::remove_all(root, ignored);
}

// Reads `from` to its end and closes it.
std::string ReadAll(HANDLE from) {
  std::string text;
  char buffer[4096];
  // The loop ends on a failed read or zero bytes; a pipe whose writers have all closed reads as a
  // failure.
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(from);
  return text;
}

// `word` quoted for a command line when it holds a blank or a quote.
std::wstring CommandWord(const std::string& word) {
  // A word without blanks or quotes passes unchanged, and an empty word becomes "" so it stays an
  // argument. Each quote gets a backslash: a"b c becomes "a\"b c".
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return Wide(word);
  std::wstring quoted = L"\"";
  for (const wchar_t c : Wide(word)) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

}  // namespace

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH];
  // GetTempPathW's result ends in a backslash, so the name is appended directly.
  GetTempPathW(MAX_PATH, base);
  // The first free name: under Wine every test program has the same process id, and a
  // folder that an earlier program could not remove must not be taken over.
  for (int number = 1;; ++number) {
    path_ = Narrow(base) + "pageindex-test-" + std::to_string(number);
    // Success means the folder is new; any error other than an existing name ends the search.
    if (CreateDirectoryW(SystemPath(path_).c_str(), nullptr)) return;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("cannot make the folder " + path_ + ": error " +
                               std::to_string(error));
    }
  }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::string TempFolder::operator/(std::string_view name) const {
  return path_ + "\\" + std::string(name);
}

std::string ProgramName() { return "pageindex.exe"; }

void WriteDocument(const std::string& path, std::string_view contents, std::int64_t time) {
  // CREATE_ALWAYS empties a file already at `path`.
  const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot write " << path;
    return;
  }
  DWORD written = 0;
  WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  // In 100 ns steps since 1601.
  const auto ticks = static_cast<std::uint64_t>(time + 11644473600) * 10000000u;
  // FILETIME holds the low 32 bits first, then the high ones.
  const FILETIME file_time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // Sets last access and last write; the creation time stays as it is.
  EXPECT_TRUE(SetFileTime(file, nullptr, &file_time, &file_time)) << path;
  CloseHandle(file);
}

void WriteHiddenDocument(const TempFolder& folder, const std::string& name, std::int64_t time) {
  WriteDocument(folder / name, "x", time);
  // The hidden attribute replaces FILE_ATTRIBUTE_NORMAL, and the name stays as it is, which is why
  // HiddenName returns it unchanged.
  EXPECT_TRUE(SetFileAttributesW(SystemPath(folder / name).c_str(), FILE_ATTRIBUTE_HIDDEN)) << name;
}

std::string HiddenName(const std::string& name) { return name; }

std::string MakeSymbolicLink(const std::string& target, const std::string& link) {
  // Without this flag only an elevated user may make symbolic links.
  constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!CreateSymbolicLinkW(SystemPath(link).c_str(), SystemPath(target).c_str(),
                           kAllowUnprivileged)) {
    return "CreateSymbolicLinkW failed: error " + std::to_string(GetLastError());
  }
  const DWORD attributes = GetFileAttributesW(SystemPath(link).c_str());
  // A link counts only if the system reports it as a reparse point.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return "Wine cannot show it: CreateSymbolicLinkW succeeds but makes no reparse point";
  }
  return {};
}

std::string Separator() { return "\\"; }

std::string HostPath(const std::string& host_path) {
  // E.g. "/tmp/a" becomes "Z:\tmp\a".
  std::string path = "Z:" + host_path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string MakeFolder(const std::string& path) {
  // Starting at index 3 skips the separator of a root like "C:\". For "C:\a\b\c" it makes C:\a and
  // C:\a\b, ignoring failures; only the last call must succeed, so a `path` that already exists
  // fails the test.
  for (std::size_t end = path.find('\\', 3); end != std::string::npos;
       end = path.find('\\', end + 1)) {
    CreateDirectoryW(SystemPath(path.substr(0, end)).c_str(), nullptr);
  }
  EXPECT_TRUE(CreateDirectoryW(SystemPath(path).c_str(), nullptr)) << path;
  return path;
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadWholeFile(const std::string& path) {
  const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  // After a failed open the test has already failed; "" is returned.
  if (file == INVALID_HANDLE_VALUE) return "";
  return ReadAll(file);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // "\*" lists every entry; a folder that cannot be listed gives an empty list.
  const HANDLE find = FindFirstFileW((SystemPath(folder) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    // FindFirstFileW also reports "." and ".."; they are left out.
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

std::string InstallProgram(const std::string& folder, const std::string& name) {
  const std::string path = folder + "\\" + name;
  // FALSE lets the copy replace a file already at `path`.
  EXPECT_TRUE(CopyFileW(SystemPath(BuiltProgram()).c_str(), SystemPath(path).c_str(), FALSE))
      << path;
  return path;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, const std::string& working_folder,
                     bool unprivileged) {
  RunResult result;
  if (unprivileged) {
    ADD_FAILURE() << "no unprivileged runs on Windows";
    return result;
  }
  // Both pipes are made inheritable, then their read ends are made not inheritable, so the child
  // holds only the write ends.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  CreatePipe(&out_read, &out_write, &inherit, 0);
  CreatePipe(&err_read, &err_write, &inherit, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // The child shares the test's own standard input.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // The program is always quoted; each argument goes through CommandWord.
  std::wstring command = L"\"" + Wide(program) + L"\"";
  for (const std::string& arg : args) command += L" " + CommandWord(arg);
  std::wstring variables;
  // Each variable ends in a NUL and an extra NUL ends the block, as a CREATE_UNICODE_ENVIRONMENT
  // block must.
  for (const std::string& variable : environment) variables += Wide(variable) + L'\0';
  variables += L'\0';
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     variables.data(), Wide(working_folder).c_str(), &startup, &process);
  // The parent's copies of the write ends must close, or ReadAll would never reach the end.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
    return result;
  }
  // Standard error is small; reading standard output to its end first cannot block.
  result.out = ReadAll(out_read);
  result.err = ReadAll(err_read);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  // Exit codes above INT_MAX come out negative; peak_kib stays 0 here.
  result.exit_status = static_cast<int>(status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return result;
}

std::vector<std::string> TestEnvironment() {
  std::vector<std::string> variables;
  wchar_t* const block = GetEnvironmentStringsW();
  // The block holds NUL-ended variables and ends at an empty one.
  for (const wchar_t* variable = block; *variable != L'\0'; variable += std::wcslen(variable) + 1) {
    variables.push_back(Narrow(variable));
  }
  FreeEnvironmentStringsW(block);
  return variables;
}

// A run in a de_DE locale writes dates with "." and gets the German system text.
std::string TestDateSeparator() { return InGerman() ? "." : "/"; }

std::string ReportLineEnd() { return "\r\n"; }

std::string FolderInTheWayText() { return InGerman() ? "Zugriff verweigert." : "Access denied."; }
