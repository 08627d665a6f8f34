// Dates: the calendar of a packed file time, and the two texts made from it: the sort
// key that orders the index and the display date shown in front of each link.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "packed_time.h"
#include "platform/locale.h"

// Days since 30 December 1899, with the time of day as the fraction.
using DateTimeValue = double;

// The 14 digits "yyyymmddhhnnss" of a date and time, held as the number they spell,
// so that keys compare as their times do in one step.
struct SortKey {
  std::uint64_t digits;
  auto operator<=>(const SortKey&) const = default;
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

// Renders the sort key of a date-time value made from a packed file time.
SortKey RenderSortKey(DateTimeValue value);

// Renders the display date of the date that `key` holds, with `date_separator` (at
// most kLongestDateSeparator bytes, "" for none) between its fields.
DisplayDate RenderDisplayDate(const SortKey& key, std::string_view date_separator);

// The locale's date separator as the page writes it, the one form it takes from the
// locale to the line: the setting's one byte, written as a character of a link text,
// "" when the setting is empty, and "/" when it is longer or cannot be read.
std::string ReadDateSeparator(Locale& locale);
