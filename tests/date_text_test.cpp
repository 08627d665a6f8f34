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
    try {
      ToDateTimeValue(c.time);
      ADD_FAILURE() << "no failure for " << std::hex << c.time;
    } catch (const EConvertError& failure) {
      EXPECT_EQ(failure.Message(), c.failure) << std::hex << c.time;
    }
  }
}

std::string Text(const SortKey& key) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%014llu", static_cast<unsigned long long>(key.digits));
  return digits;
}
std::string Text(const DisplayDate& date) { return std::string(date.text.data(), date.length); }

TEST(DateText, RendersSortKeyAndDisplayDateUnderEachSeparator) {
  struct Case {
    PackedFileTime time;
    const char* sort_key;
    const char* slash;
    const char* dot;
    const char* hyphen;
    const char* none;
  };
  const Case cases[] = {
      {Packed(1980, 1, 1), "19800101000000", "01/01/1980", "01.01.1980", "01-01-1980", "01011980"},
      {Packed(2009, 3, 5, 7, 4, 2), "20090305070402", "05/03/2009", "05.03.2009", "05-03-2009",
       "05032009"},
      {Packed(2024, 2, 29, 13, 0, 58), "20240229130058", "29/02/2024", "29.02.2024", "29-02-2024",
       "29022024"},
      {Packed(2107, 12, 31, 23, 59, 58), "21071231235958", "31/12/2107", "31.12.2107", "31-12-2107",
       "31122107"},
  };
  for (const Case& c : cases) {
    const SortKey key = RenderSortKey(ToDateTimeValue(c.time));
    EXPECT_EQ(Text(key), c.sort_key);
    EXPECT_EQ(Text(RenderDisplayDate(key, "/")), c.slash);
    EXPECT_EQ(Text(RenderDisplayDate(key, ".")), c.dot);
    EXPECT_EQ(Text(RenderDisplayDate(key, "-")), c.hyphen);
    EXPECT_EQ(Text(RenderDisplayDate(key, "")), c.none);
  }
}

TEST(DateText, SortKeysOrderLikeTheirTimes) {
  const PackedFileTime times[] = {Packed(1980, 1, 1),
                                  Packed(1999, 12, 31, 23, 59, 58),
                                  Packed(2000, 1, 1),
                                  Packed(2043, 6, 1),
                                  Packed(2044, 1, 1),  // bit 31 set from here on
                                  Packed(2107, 12, 31, 23, 59, 58)};
  for (std::size_t i = 1; i < std::size(times); ++i) {
    EXPECT_LT(RenderSortKey(ToDateTimeValue(times[i - 1])),
              RenderSortKey(ToDateTimeValue(times[i])));
  }
}

TEST(DateText, RoundsToWholeMillisecondsBeforeTakingFields) {
  // A hair below 00:00:02 on 1 January 1980 still renders as that second.
  EXPECT_EQ(Text(RenderSortKey(29221.0 + 2.0 / 86400.0 - 1e-10)), "19800101000002");
}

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

TEST(DateText, TheDateSeparatorIsWrittenLikeANameCharacter) {
  const std::pair<char, std::string> cases[] = {{'/', "05/03/2009"},
                                                {'.', "05.03.2009"},
                                                {'\0', "05032009"},
                                                {'&', "05&amp;03&amp;2009"},
                                                {'\xB7', "05&#65533;03&#65533;2009"}};
  for (const auto& [separator, date] : cases) {
    FakePlatform platform;
    platform.date_separator_setting = separator == '\0' ? "" : std::string(1, separator);
    EXPECT_EQ(Listed({{"x.html", kNoon}}, ReadDateSeparator(platform)),
              std::vector<std::string>{date + " <a href=\"x.html\">x.html</a><br>"})
        << separator;
  }
}

}  // namespace
