// UTF-8, the form of names on Windows (inside the program) and under Linux's C and
// UTF-8 locales: reading its characters, and converting it to and from UTF-16, the
// form of Windows' wide calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/locale.h"

// The character that starts `bytes` (never empty): the shortest encoding of a code
// point up to U+10FFFF; kNoCharacter with length 1 for a byte that starts none. With
// `surrogates`, the three-byte forms of U+D800-U+DFFF count too: they stand for the
// unpaired UTF-16 units that Windows names may hold.
NameCharacter ReadUtf8Character(std::string_view bytes, bool surrogates);

// Writes the UTF-8 form of UTF-16 `utf16` (units of char16_t, or of a 16-bit wchar_t)
// to `out`: at most `room` bytes, never part of a character. An unpaired surrogate gets
// the three-byte form of its value, so that different names stay different. Returns
// the bytes written.
template <class Unit>
std::size_t PutUtf8(std::basic_string_view<Unit> utf16, char* out, std::size_t room);

// Writes the UTF-16 form of UTF-8 `text` (unpaired surrogates included) to `out`,
// which has room for text.size() units; a byte that starts no character becomes
// U+FFFD. Returns the units written.
template <class Unit>
std::size_t PutUtf16(std::string_view text, Unit* out);

// The UTF-8 form of UTF-16 `utf16`, as PutUtf8 writes it.
template <class Unit>
std::string Utf8FromUtf16(std::basic_string_view<Unit> utf16) {
  std::string text(3 * utf16.size(), '\0');
  text.resize(PutUtf8(utf16, text.data(), text.size()));
  return text;
}

// The UTF-16 form of UTF-8 `text`, as PutUtf16 writes it.
template <class Unit>
std::basic_string<Unit> Utf16FromUtf8(std::string_view text) {
  std::basic_string<Unit> utf16(text.size(), Unit{});
  utf16.resize(PutUtf16(text, utf16.data()));
  return utf16;
}
