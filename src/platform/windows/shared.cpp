/*
 * Converts text between UTF-8 and UTF-16, turns system error codes into failures and builds paths
 * for the wide calls. SystemPath runs a path through Utf16, then FullWidePath, then adds the
 * long-path prefix. Failure keeps only the code and ErrorText, so the message is formatted from
 * the code when it is asked for.
 */
#include "platform/windows/shared.h"

#include <iterator>

#include "platform/utf8.h"

namespace windows_platform {

std::string Utf8(std::wstring_view wide) { return Utf8FromUtf16(wide); }

std::wstring Utf16(std::string_view text) { return Utf16FromUtf8<wchar_t>(text); }

namespace {

std::string ErrorText(int code) {
  wchar_t text[1024];
  // With language 0 the system picks the message's language; if no message exists, the length is 0
  // and the text is empty.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, static_cast<DWORD>(code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  return Utf8({text, length});
}

// The absolute form of `path`, or `path` itself when it has none.
std::wstring FullWidePath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    // A result below the buffer's size is the length written. Otherwise it is the size needed, NUL
    // included: a 300-unit path first returns 301, and the retry returns 300.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

}  // namespace

SystemError Failure(DWORD code) { return {static_cast<int>(code), ErrorText}; }

SystemError LastFailure() { return Failure(GetLastError()); }

std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = Utf16(path);
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  const std::wstring full = FullWidePath(wide);
  // "C:\x" becomes "\\?\C:\x" and "\\host\share" becomes "\\?\UNC\host\share"; any other form is
  // returned without a prefix.
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return full;
}

}  // namespace windows_platform
