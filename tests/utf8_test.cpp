#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, ConvertsToAndFromUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"index.html", u"index.html"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a surrogate pair
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},
      // Unpaired surrogates, which NTFS names may hold, keep their values.
      {"a\xED\xA0\x80z", std::u16string{u'a', char16_t{0xD800}, u'z'}},
      {"\xED\xB0\x80\xED\xA0\x80", std::u16string{char16_t{0xDC00}, char16_t{0xD800}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16FromUtf8<char16_t>(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(c.utf16)), c.utf8) << c.utf8;
  }
}

TEST(Utf8, AByteThatStartsNoCharacterBecomesTheReplacementCharacter) {
  EXPECT_EQ(Utf16FromUtf8<char16_t>("\xE9t\xC3"), u"\uFFFDt\uFFFD");
  EXPECT_EQ(Utf16FromUtf8<char16_t>("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
}

// Only the shortest form of a code point is a character, up to U+10FFFF; a surrogate's
// form only where surrogates are asked for.
TEST(Utf8, ReadsTheShortestFormOfACodePointAlone) {
  struct Case {
    const char* bytes;
    bool surrogates;
    char32_t code_point;  // kNoCharacter for a byte that starts none
    std::size_t length;
  };
  const Case cases[] = {
      {"\x7F", false, 0x7F, 1},
      {"\xC2\x80", false, 0x80, 2},
      {"\xC1\xBF", false, kNoCharacter, 1},  // overlong two-byte form of U+007F
      {"\xE0\xA0\x80", false, 0x800, 3},
      {"\xE0\x80\x80", false, kNoCharacter, 1},  // overlong three-byte form of U+0000
      {"\xE0\x9F\xBF", false, kNoCharacter, 1},  // overlong three-byte form of U+07FF
      {"\xF0\x90\x80\x80", false, 0x10000, 4},
      {"\xF0\x80\x80\x80", false, kNoCharacter, 1},  // overlong four-byte form of U+0000
      {"\xF0\x8F\xBF\xBF", false, kNoCharacter, 1},  // overlong four-byte form of U+FFFF
      {"\xF4\x8F\xBF\xBF", false, 0x10FFFF, 4},
      {"\xF4\x90\x80\x80", false, kNoCharacter, 1},  // U+110000
      {"\xED\x9F\xBF", false, 0xD7FF, 3},
      {"\xED\xA0\x80", false, kNoCharacter, 1},  // U+D800
      {"\xED\xBF\xBF", false, kNoCharacter, 1},  // U+DFFF
      {"\xED\xA0\x80", true, 0xD800, 3},
      {"\xED\xBF\xBF", true, 0xDFFF, 3},
      {"\xEE\x80\x80", false, 0xE000, 3},
      {"\xE0\xA0", false, kNoCharacter, 1},  // cut short
  };
  for (const Case& c : cases) {
    const std::string name =
        testing::PrintToString(std::string(c.bytes)) + (c.surrogates ? " with surrogates" : "");
    const NameCharacter read = ReadUtf8Character(c.bytes, c.surrogates);
    EXPECT_EQ(read.code_point, c.code_point) << name;
    EXPECT_EQ(read.length, c.length) << name;
  }
}

TEST(Utf8, ARoomTooSmallEndsBeforeACharacterRatherThanWithinIt) {
  char out[8] = {};
  EXPECT_EQ(PutUtf8(std::u16string_view(u"ab\u00E9"), out, 3), 2u);
  EXPECT_EQ(PutUtf8(std::u16string_view(u"\U0001F600"), out, 3), 0u);
  EXPECT_EQ(PutUtf8(std::u16string_view(u"a\U0001F600"), out, 5), 5u);
  EXPECT_EQ(std::string(out, 5), "a\xF0\x9F\x98\x80");
}

}  // namespace
