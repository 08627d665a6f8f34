// The markup of a document's link: how a name becomes the link's target and text.
// The page holds ASCII alone, so that it reads the same whatever character set a
// browser guesses for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class Locale;

// The link target of a name: its bytes, with controls, bytes from 0x80 up, "%", "#",
// "?", ":", "\", "|" and each space of the name's leading spaces percent-encoded,
// then "&", "<", ">", '"' and "'" written as character references.
std::string LinkTarget(std::string_view name);
// The length of LinkTarget(name).
std::size_t LinkTargetLength(std::string_view name);
// Writes LinkTarget(name) to `out`; returns the position after it.
char* WriteLinkTarget(std::string_view name, char* out);

// The link text of a name: its characters in the names' character set of `locale`. Printable
// ASCII stays, except "&", "<", ">", '"' and "'" as character references; every other
// character is a decimal character reference, and a byte that starts no character
// is "&#65533;".
std::string LinkText(std::string_view name, Locale& locale);
// The length of LinkText(name, locale).
std::size_t LinkTextLength(std::string_view name, Locale& locale);
// Writes LinkText(name, locale) to `out`; returns the position after it.
char* WriteLinkText(std::string_view name, Locale& locale, char* out);

// True when a name is its own link target and its own link text: printable ASCII
// without markup characters, "%", "#", "?", ":", "\", "|" or a leading space.
bool IsPlainName(std::string_view name);
