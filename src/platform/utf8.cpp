/*
 * Decodes UTF-8 one character at a time and converts between it and UTF-16. PutUtf16 decodes
 * through ReadUtf8Character with surrogates allowed, so an unpaired surrogate that PutUtf8 wrote
 * as three bytes comes back as the same unit.
 */
#include "platform/utf8.h"

NameCharacter ReadUtf8Character(std::string_view bytes, bool surrogates) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  if (length == 0 || length > bytes.size()) return {kNoCharacter, 1};
  // The lead keeps its low 7 - length bits: 0xE2 with length 3 keeps 0x7F >> 3 = 0x0F, giving 0x2.
  char32_t code = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if ((byte & 0xC0) != 0x80) return {kNoCharacter, 1};
    code = (code << 6) | (byte & 0x3Fu);
  }
  // Overlong forms are refused here: E0 80 80 decodes to 0, below the three-byte least of 0x800,
  // so it is not read as U+0000.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < kLeast[length] || code > 0x10FFFF || (surrogate && !surrogates)) {
    return {kNoCharacter, 1};
  }
  return {code, length};
}

template <class Unit>
std::size_t PutUtf8(std::basic_string_view<Unit> utf16, char* out, std::size_t room) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = static_cast<char16_t>(utf16[i]);
    const bool pair = code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() &&
                      utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
    if (pair)
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(utf16[i + 1]) - 0xDC00u);
    const std::size_t size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    // A character that does not fit whole ends the output: with room 4 and 3 bytes written, a
    // 2-byte character stops it.
    if (room - length < size) break;
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Fills continuation bytes from the last backwards, six bits each, and the leftover bits join
    // the lead's marker: U+20AC gives E2 82 AC.
    for (std::size_t k = size - 1; k > 0; --k) {
      out[length + k] = static_cast<char>(0x80 | (code & 0x3F));
      code >>= 6;
    }
    out[length] = static_cast<char>(kLead[size] | code);
    length += size;
    if (pair) ++i;
  }
  return length;
}

template <class Unit>
std::size_t PutUtf16(std::string_view text, Unit* out) {
  std::size_t length = 0;
  while (!text.empty()) {
    NameCharacter character = ReadUtf8Character(text, true);
    // A bad byte still advances by its length of 1, so each one yields one U+FFFD.
    if (character.code_point == kNoCharacter) character.code_point = 0xFFFD;
    char32_t code = character.code_point;
    // U+1F600 less 0x10000 is 0xF600: high unit 0xD800 + 0x3D = 0xD83D, low 0xDC00 + 0x200 =
    // 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out[length++] = static_cast<Unit>(0xD800 + (code >> 10));
      out[length++] = static_cast<Unit>(0xDC00 + (code & 0x3FF));
    } else {
      out[length++] = static_cast<Unit>(code);
    }
    text.remove_prefix(character.length);
  }
  return length;
}

// The tests hold UTF-16 in char16_t, Windows' wide calls in wchar_t.
template std::size_t PutUtf8(std::u16string_view, char*, std::size_t);
template std::size_t PutUtf8(std::wstring_view, char*, std::size_t);
template std::size_t PutUtf16(std::string_view, char16_t*);
template std::size_t PutUtf16(std::string_view, wchar_t*);
