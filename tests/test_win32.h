// Windows-only additions to test_folder.h: the UTF-8 paths of the tests in the forms
// the wide Win32 calls take.
#pragma once

#include <string>

// `text` in UTF-16.
std::wstring Wide(const std::string& text);
// `wide` in UTF-8.
std::string Narrow(const std::wstring& wide);
// An absolute path in the form the wide calls take at any length.
std::wstring SystemPath(const std::string& path);
// Whether CTest runs this test in a German locale (else in one with "/" between a date's fields).
bool InGerman();
