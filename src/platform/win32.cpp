// The platform layer on Windows: the wide (UTF-16) entry points throughout, with every
// name, path and message handed to the rest of the program as UTF-8.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "failures.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace {

bool IsDelimiter(unsigned char byte) { return byte == '\\' || byte == ':'; }

// The most UTF-16 units a path of the wide calls holds, its NUL included.
constexpr std::size_t kLongestPath = 32768;

std::string Utf8(std::wstring_view wide) { return Utf8FromUtf16(wide); }

std::wstring Utf16(std::string_view text) { return Utf16FromUtf8<wchar_t>(text); }

// The absolute form of `path`, or `path` itself when it has none.
std::wstring FullWidePath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// `path` as the wide calls take it at any length: absolute, and with the "\\?\"
// prefix that lifts the 260-character limit on drive and network paths.
std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = Utf16(path);
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  const std::wstring full = FullWidePath(wide);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return full;
}

PackedFileTime PackLocalTime(const FILETIME& universal) {
  SYSTEMTIME utc{};
  // Only a negative tick count, a time before 1601, has no system time.
  if (!FileTimeToSystemTime(&universal, &utc)) return kEarliestPackedTime;
  // The offset is the one in force at that time, daylight saving included.
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  return PackLocalDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                           local.wSecond);
}

class Win32FolderListing final : public FolderListing {
 public:
  // An enumeration whose first entry `first` already holds; no handle means the
  // pattern matched nothing.
  Win32FolderListing(HANDLE find, const WIN32_FIND_DATAW& first)
      : find_(find), data_(first), first_pending_(find != INVALID_HANDLE_VALUE) {}
  ~Win32FolderListing() override {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }
  Win32FolderListing(const Win32FolderListing&) = delete;
  Win32FolderListing& operator=(const Win32FolderListing&) = delete;

  int Next(FolderEntry& entry) override {
    if (find_ == INVALID_HANDLE_VALUE) return kEndOfFolder;
    if (first_pending_) {
      first_pending_ = false;
    } else if (!FindNextFileW(find_, &data_)) {
      const DWORD error = GetLastError();
      return error == ERROR_NO_MORE_FILES ? kEndOfFolder : static_cast<int>(error);
    }
    const std::wstring_view name(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    name_.resize(3 * name.size());
    name_.resize(PutUtf8(name, name_.data(), name_.size()));
    entry.name = name_;
    entry.attributes = data_.dwFileAttributes;
    entry.time = PackLocalTime(data_.ftLastWriteTime);
    return 0;
  }

 private:
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  bool first_pending_;
  std::string name_;
};

class Win32Platform final : public Platform {
 public:
  // Windows puts the user's locale in force for every process.
  void StartUp() override {}

  std::string ExecutablePath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) RaiseNoOwnPath(static_cast<int>(GetLastError()));
      // A path that fills the buffer may have been cut, and would name another file.
      if (length < path.size()) return Utf8({path.data(), length});
      if (path.size() >= kLongestPath) RaiseNoOwnPath(ERROR_FILENAME_EXCED_RANGE);
      path.resize(std::min(2 * path.size(), kLongestPath));
    }
  }

  // DeleteFileW refuses to remove a running program, so no check is needed here.
  bool IsRunningExecutable(const std::string&) override { return false; }

  void RemoveFile(const std::string& path) override { DeleteFileW(SystemPath(path).c_str()); }

  std::string FullPath(const std::string& path) override {
    return Utf8(FullWidePath(Utf16(path)));
  }

  std::string ErrorText(int code) override {
    wchar_t text[1024];
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
        nullptr, static_cast<DWORD>(code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
    return Utf8({text, length});
  }

  std::unique_ptr<FolderListing> OpenFolder(const std::string& pattern, int& error) override {
    WIN32_FIND_DATAW first{};
    const HANDLE find = FindFirstFileW(SystemPath(pattern).c_str(), &first);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) {
        error = static_cast<int>(code);
        return nullptr;
      }
    }
    return std::make_unique<Win32FolderListing>(find, first);
  }

  std::optional<std::string> DateSeparatorSetting() override {
    // The setting holds at most three characters and its NUL.
    wchar_t setting[16];
    const int length = GetLocaleInfoW(GetThreadLocale(), LOCALE_SDATE, setting,
                                      static_cast<int>(std::size(setting)));
    if (length <= 0) return std::nullopt;
    return Utf8({setting, static_cast<std::size_t>(length - 1)});
  }

  std::string CollationKey(std::string_view text) override {
    // Sort keys order exactly as CompareStringW does with the same flags.
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    collated_.resize(text.size());
    const int length = static_cast<int>(PutUtf16(text, collated_.data()));
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, flags, collated_.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::string key(static_cast<std::size_t>(size), '\0');
    // A sort key is bytes, though the call's type says UTF-16.
    LCMapStringW(LOCALE_USER_DEFAULT, flags, collated_.data(), length,
                 reinterpret_cast<LPWSTR>(key.data()), size);
    while (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
  }

  NameCharacter ReadNameCharacter(std::string_view bytes) override {
    return ReadUtf8Character(bytes, false);
  }

  FileHandle CreateIndexFile(const std::string& path, int& error) override {
    const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = static_cast<int>(GetLastError());
      return kNoFile;
    }
    return reinterpret_cast<FileHandle>(file);
  }

  bool WriteToFile(FileHandle file, const char* data, std::size_t size,
                   std::size_t& written) override {
    // One call's count is 32 bits wide; a larger image goes in several calls.
    written = 0;
    while (written < size) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 0x7FFFF000));
      DWORD done = 0;
      if (!WriteFile(reinterpret_cast<HANDLE>(file), data + written, chunk, &done, nullptr)) return false;
      written += done;
      if (done < chunk) return false;
    }
    return true;
  }

  bool CloseFile(FileHandle file) override {
    return CloseHandle(reinterpret_cast<HANDLE>(file)) != 0;
  }

  void DescribeCodeAddress(const void* address, char* module, std::size_t module_size,
                           std::uintptr_t& offset) override {
    HMODULE holder = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &holder)) {
      holder = GetModuleHandleW(nullptr);
    }
    offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(holder);
    // Static, as the report may be written when memory is exhausted.
    static wchar_t path[kLongestPath];
    const DWORD length = GetModuleFileNameW(holder, path, kLongestPath);
    std::size_t start = std::min<std::size_t>(length, kLongestPath);
    const std::size_t end = start;
    while (start > 0 && !(path[start - 1] < 0x80 &&
                          IsDelimiter(static_cast<unsigned char>(path[start - 1])))) {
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

 private:
  [[noreturn]] void RaiseNoOwnPath(int error) {
    Raise<EOSError>("Cannot find the program's own path. " + TrimErrorText(ErrorText(error)));
  }

  std::wstring collated_;  // the text of the last collation key, reused for its room
};

}  // namespace

const PathSyntax& NativePathSyntax() {
  static constexpr PathSyntax kSyntax{'\\', IsDelimiter};
  return kSyntax;
}

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}
