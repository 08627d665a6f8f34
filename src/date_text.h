// Dates: the calendar of a packed file time, and the display date shown in front of
// each link. The index is ordered by the change instant, not by these local dates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "packed_time.h"
#include "platform/locale.h"

// Days since 30 December 1899, with the time of day as the fraction.
using DateTimeValue = double;

// The 8 digits "yyyymmdd" of a local date, held as the number they spell: all that a
// document's line shows of its packed file time, in 4 bytes.
struct CalendarDate {
  std::uint32_t digits;
};

// The longest date separator as the page writes it: a numeric character reference.
inline constexpr std::size_t kLongestDateSeparator = 10;

// The length of a display date whose separator is `separator_length` bytes long.
constexpr std::size_t DisplayDateLength(std::size_t separator_length) {
  return 8 + 2 * separator_length;
}

// "dd/mm/yyyy" with the date separator in place of each "/" (8 bytes when there is none).
struct DisplayDate {
  std::array<char, DisplayDateLength(kLongestDateSeparator)> text;
  std::size_t length;
};

// The date-time value of a packed file time; raises EConvertError ("Invalid argument
// to date encode" or "... time encode") when the fields are no valid date or time.
DateTimeValue ToDateTimeValue(PackedFileTime time);

// The date of a date-time value made from a packed file time.
CalendarDate RenderCalendarDate(DateTimeValue value);

// Renders the display date of `date`, with `date_separator` (at most
// kLongestDateSeparator bytes, "" for none) between its fields.
DisplayDate RenderDisplayDate(const CalendarDate& date, std::string_view date_separator);

// The locale's date separator as the page writes it, the one form it takes from the
// locale to the line: the setting's one byte, written as a character of a link text,
// "" when the setting is empty, and "/" when it is longer or cannot be read.
std::string ReadDateSeparator(Locale& locale);
