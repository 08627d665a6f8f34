// Windows-only additions to test_folder.h: the UTF-8 paths of the tests in the forms
// the wide Win32 calls take.
#pragma once

#include <string>
// After the standard library, whose configuration keeps <windows.h> from defining min and max.
#include <windows.h>

// `text` in UTF-16, by the system's own conversion.
inline std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          static_cast<int>(wide.size()))));
  return wide;
}

// `wide` in UTF-8, by the system's own conversion.
inline std::string Narrow(const std::wstring& wide) {
  std::string text(4 * wide.size(), '\0');
  text.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          static_cast<int>(text.size()), nullptr, nullptr)));
  return text;
}

// An absolute path in the form the wide calls take at any length.
std::wstring SystemPath(const std::string& path);
// Whether CTest runs this test in a German locale (else in one with "/" between a date's fields).
bool InGerman();
