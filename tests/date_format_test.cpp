/*
 * Checks that DateSeparatorOfFormat returns the text between a format's first two conversions,
 * passing over flags, widths and the E and O modifiers. Touching conversions give an empty
 * separator, while a single conversion, a trailing lone percent sign, an empty format or a null
 * one give none.
 */
#include "platform/date_format.h"

#include <gtest/gtest.h>

namespace {

TEST(DateFormat, TheSeparatorIsTheTextBetweenTheFirstTwoConversions) {
  struct Case {
    const char* format;
    std::optional<std::string> separator;
  };
  const Case cases[] = {
      {"%d.%m.%Y", "."},      {"%m/%d/%y", "/"},
      {"%Y-%m-%d", "-"},      {"%d%m%Y", ""},
      {"%e. %B %Y", ". "},    {"%-d/%-m/%Y", "/"},
      {"%_2d|%02m|%Y", "|"},  {"%Ey\xE5\xB9\xB4%m\xE6\x9C\x88", "\xE5\xB9\xB4"},
      {"%Od:%Om:%Y", ":"},    {"%d", std::nullopt},
      {"%d.%", std::nullopt}, {"%", std::nullopt},
      {"", std::nullopt},     {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateSeparatorOfFormat(c.format), c.separator) << (c.format ? c.format : "(null)");
  }
}

}  // namespace
