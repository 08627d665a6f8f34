/*
 * Tests the path from a packed file time to the date in an index line. ToDateTimeValue checks each
 * field and turns the time into a count of days with the time of day as a fraction.
 * RenderCalendarDate turns that count into an eight-digit year-month-day number, and
 * RenderDisplayDate lays the digits out day first under a separator. ReadDateSeparator takes that
 * separator from the platform's setting, and Listed shows it in a written line.
 */
#include "date_text.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "failures.h"
#include "fake_platform.h"
#include "listing.h"

namespace {

TEST(DateText, ConvertsValidTimesAndNamesTheFirstInvalidField) {
  struct Case {
    PackedFileTime time;
    double expected;  // 0 when the conversion fails
    const char* failure;
  };
  // The raw values show the layout: halved seconds in the low 5 bits (30 means 60 seconds),
  // minutes from bit 5 and hours from bit 11. The last value has month 13 and hour 25 and is named
  // a date failure, so the date is checked first. Day 29221 is 1 January 1980, noon adds 0.5, and
  // 2104 is a leap year while 2100 is not.
  const Case cases[] = {
      {Packed(1980, 1, 1), 29221.0, nullptr},
      {Packed(2107, 12, 31, 23, 59, 58), 75971.0 + 86398.0 / 86400.0, nullptr},
      {Packed(2000, 2, 29, 12), 36585.5, nullptr},
      {Packed(2104, 2, 29), 74570.0, nullptr},
      {0, 0, "Invalid argument to date encode"},
      {Packed(2100, 2, 29), 0, "Invalid argument to date encode"},
      {Packed(2021, 4, 31), 0, "Invalid argument to date encode"},
      {Packed(2009, 3, 5) | 30u, 0, "Invalid argument to time encode"},  // 60 seconds
      {Packed(2009, 3, 5) | (24u << 11), 0, "Invalid argument to time encode"},
      {Packed(2009, 3, 5) | (60u << 5), 0, "Invalid argument to time encode"},
      {(29u << 25) | (13u << 21) | (1u << 16) | (25u << 11), 0, "Invalid argument to date encode"},
  };
  for (const Case& c : cases) {
    if (c.failure == nullptr) {
      EXPECT_DOUBLE_EQ(ToDateTimeValue(c.time), c.expected) << std::hex << c.time;
      continue;
    }
    // A failing conversion must throw EConvertError; an exception of any other type leaves the
    // loop and fails the test.
    try {
      ToDateTimeValue(c.time);
      ADD_FAILURE() << "no failure for " << std::hex << c.time;
    } catch (const EConvertError& failure) {
      EXPECT_EQ(failure.Message(), c.failure) << std::hex << c.time;
    }
  }
}

// CalendarDate keeps its date as one number whose decimal digits are year, month and day, so
// printing it zero-padded to eight digits gives text such as 19800101.
std::string Text(const CalendarDate& date) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(date.digits));
  return digits;
}
// Only the first `length` bytes of the fixed array hold the date.
std::string Text(const DisplayDate& date) { return std::string(date.text.data(), date.length); }

TEST(DateText, RendersCalendarDateAndDisplayDateUnderEachSeparator) {
  struct Case {
    PackedFileTime time;
    const char* calendar_date;
    const char* slash;
    const char* dot;
    const char* hyphen;
    const char* none;
  };
  const Case cases[] = {
      {Packed(1980, 1, 1), "19800101", "01/01/1980", "01.01.1980", "01-01-1980", "01011980"},
      {Packed(2009, 3, 5, 7, 4, 2), "20090305", "05/03/2009", "05.03.2009", "05-03-2009",
       "05032009"},
      {Packed(2024, 2, 29, 13, 0, 58), "20240229", "29/02/2024", "29.02.2024", "29-02-2024",
       "29022024"},
      {Packed(2107, 12, 31, 23, 59, 58), "21071231", "31/12/2107", "31.12.2107", "31-12-2107",
       "31122107"},
  };
  for (const Case& c : cases) {
    const CalendarDate date = RenderCalendarDate(ToDateTimeValue(c.time));
    EXPECT_EQ(Text(date), c.calendar_date);
    EXPECT_EQ(Text(RenderDisplayDate(date, "/")), c.slash);
    EXPECT_EQ(Text(RenderDisplayDate(date, ".")), c.dot);
    EXPECT_EQ(Text(RenderDisplayDate(date, "-")), c.hyphen);
    EXPECT_EQ(Text(RenderDisplayDate(date, "")), c.none);
  }
}

TEST(DateText, RoundsToWholeMillisecondsBeforeTakingTheDay) {
  // A hair below midnight of 2 January 1980 still renders that day; a hair after, too.
  EXPECT_EQ(Text(RenderCalendarDate(29222.0 - 1e-10)), "19800102");
  // Rounded to whole milliseconds, both values become exactly 29222.0. Taking the whole part of
  // the lower value unrounded would give 29221, which is 1 January.
  EXPECT_EQ(Text(RenderCalendarDate(29222.0 + 1e-10)), "19800102");
  // One whole second below midnight is far outside that rounding, so the day stays 1 January.
  EXPECT_EQ(Text(RenderCalendarDate(29222.0 - 1.0 / 86400.0)), "19800101");
}

// A setting of one byte or none is kept as it is. A longer setting, whether two ASCII bytes or one
// multi-byte character, gives the slash, and so does a missing setting.
TEST(DateText, IsOneByteNoneOrSlash) {
  struct Case {
    std::optional<std::string> setting;
    std::string expected;
  };
  const Case cases[] = {{".", "."},         {"-", "-"},  {"/", "/"},
                        {"", ""},           {"::", "/"}, {"\xE5\xB9\xB4", "/"},
                        {std::nullopt, "/"}};
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.date_separator_setting = c.setting;
    EXPECT_EQ(ReadDateSeparator(platform), c.expected) << c.setting.value_or("(none)");
  }
}

// The separator is escaped the same way as names: an ampersand becomes &amp;, and the single byte
// 0xB7, which reads as no character here, becomes &#65533;.
TEST(DateText, TheDateSeparatorIsWrittenLikeANameCharacter) {
  const std::pair<char, std::string> cases[] = {{'/', "05/03/2009"},
                                                {'.', "05.03.2009"},
                                                {'\0', "05032009"},
                                                {'&', "05&amp;03&amp;2009"},
                                                {'\xB7', "05&#65533;03&#65533;2009"}};
  for (const auto& [separator, date] : cases) {
    FakePlatform platform;
    // The NUL entry marks an empty setting, which gives digits with nothing between them.
    platform.date_separator_setting = separator == '\0' ? "" : std::string(1, separator);
    EXPECT_EQ(Listed({{"x.html", kNoon}}, ReadDateSeparator(platform)),
              std::vector<std::string>{date + " <a href=\"x.html\">x.html</a><br>"})
        << separator;
  }
}

}  // namespace
