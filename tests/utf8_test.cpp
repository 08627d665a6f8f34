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

TEST(Utf8, ARoomTooSmallEndsBeforeACharacterRatherThanWithinIt) {
  char out[8] = {};
  EXPECT_EQ(PutUtf8(std::u16string_view(u"ab\u00E9"), out, 3), 2u);
  EXPECT_EQ(PutUtf8(std::u16string_view(u"\U0001F600"), out, 3), 0u);
  EXPECT_EQ(PutUtf8(std::u16string_view(u"a\U0001F600"), out, 5), 5u);
  EXPECT_EQ(std::string(out, 5), "a\xF0\x9F\x98\x80");
}

}  // namespace
