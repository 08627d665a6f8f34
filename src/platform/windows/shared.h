// What the rooms of the Windows platform share: the owner of a handle, the failure of the
// last call, paths and text as the wide (UTF-16) calls take them, and DLLs loaded late.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The system's ReplaceFile stands for ReplaceFileW; the program's own is FileSystem's.
#undef ReplaceFile

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system_result.h"

namespace windows_platform {

// True for the bytes that end a folder name in a path.
inline bool IsDelimiter(unsigned char byte) { return byte == '\\' || byte == ':'; }

// The most UTF-16 units a path of the wide calls holds, its NUL included.
inline constexpr std::size_t kLongestPath = 32768;

// `wide` in UTF-8, as the rest of the program takes every name, path and message.
std::string Utf8(std::wstring_view wide);

// `text` (UTF-8) in UTF-16, as the wide calls take it.
std::wstring Utf16(std::string_view text);

// A failure the system reported with `code`.
SystemError Failure(DWORD code);

// The failure of the last system call, as GetLastError tells it.
SystemError LastFailure();

// An open handle, closed when it ends unless it was released; moved, never copied.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (is_open()) CloseHandle(handle_);
  }

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Hands the handle over to a new owner.
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// `path` as the wide calls take it at any length: absolute, and with the "\\?\"
// prefix that lifts the 260-character limit on drive and network paths.
std::wstring SystemPath(const std::string& path);

// A DLL of the system's own folder, loaded for one task and released after it. The
// program imports only KERNEL32 and the C library at start-up: every other DLL, with
// the DLLs it loads in turn, costs a run that does not need it.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name)
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  ~SystemLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // The library's function `name` as a `Call`; null when the library or the function
  // is missing.
  template <class Call>
  Call Find(const char* name) const {
    if (module_ == nullptr) return nullptr;
    // Through void (*)(), which any function pointer may be cast to and from.
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

}  // namespace windows_platform
