#include "date_text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "failures.h"
#include "link_markup.h"

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t kMillisecondsPerDay = 86400000;

// Day 0 of a date-time value.
constexpr sys_days kDayZero = std::chrono::year{1899} / std::chrono::December / 30;

// The fields of a display date have fixed widths, which std::to_chars does not pad to:
// each is written as pairs of digits.
char* PutTwoDigits(char* out, unsigned value) {
  *out++ = static_cast<char>('0' + value / 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

// Most separators are one byte, which a call to copy would only slow down.
char* PutSeparator(char* out, std::string_view separator) {
  if (separator.size() == 1) {
    *out++ = separator.front();
    return out;
  }
  return std::copy(separator.begin(), separator.end(), out);
}

}  // namespace

DateTimeValue ToDateTimeValue(PackedFileTime time) {
  const auto date = static_cast<std::uint16_t>(time >> 16);
  const auto clock = static_cast<std::uint16_t>(time & 0xFFFFu);

  const year_month_day day{std::chrono::year{1980 + (date >> 9)},
                           std::chrono::month{static_cast<unsigned>((date >> 5) & 15)},
                           std::chrono::day{static_cast<unsigned>(date & 31)}};
  if (!day.ok()) Raise<EConvertError>("Invalid argument to date encode");

  const int hour = clock >> 11;
  const int minute = (clock >> 5) & 63;
  const int second = 2 * (clock & 31);
  if (hour >= 24 || minute >= 60 || second >= 60) {
    Raise<EConvertError>("Invalid argument to time encode");
  }

  const double fraction =
      static_cast<double>(hour * 3600000 + minute * 60000 + second * 1000) / 86400000.0;
  return static_cast<double>((sys_days{day} - kDayZero).count()) + fraction;
}

CalendarDate RenderCalendarDate(DateTimeValue value) {
  // The day comes from the value rounded to whole milliseconds (ties to even), so a
  // value a hair below midnight still renders the day that starts there.
  const auto milliseconds =
      static_cast<std::int64_t>(std::nearbyint(value * static_cast<double>(kMillisecondsPerDay)));
  const year_month_day day{kDayZero + std::chrono::days{milliseconds / kMillisecondsPerDay}};
  return CalendarDate{static_cast<std::uint32_t>(static_cast<int>(day.year())) * 10000 +
                      static_cast<unsigned>(day.month()) * 100 + static_cast<unsigned>(day.day())};
}

DisplayDate RenderDisplayDate(const CalendarDate& calendar_date, std::string_view date_separator) {
  const unsigned yyyymmdd = calendar_date.digits;
  DisplayDate date{};
  char* out = date.text.data();
  out = PutTwoDigits(out, yyyymmdd % 100);
  out = PutSeparator(out, date_separator);
  out = PutTwoDigits(out, yyyymmdd / 100 % 100);
  out = PutSeparator(out, date_separator);
  out = PutTwoDigits(out, yyyymmdd / 1000000);
  out = PutTwoDigits(out, yyyymmdd / 10000 % 100);
  date.length = static_cast<std::size_t>(out - date.text.data());
  return date;
}

std::string ReadDateSeparator(Locale& locale) {
  const std::optional<std::string> setting = locale.DateSeparatorSetting();
  if (!setting || setting->size() > 1) return "/";
  return LinkText(*setting, locale);
}
