// The packed file time: a document's last change as a local date and time in 32 bits,
// as the folder listing delivers it, and the range it can hold.
#pragma once

#include <cstdint>

// A local last-write time: the date word (years since 1980, month, day) in the
// upper 16 bits and the time word (hour, minute, seconds / 2) in the lower 16 bits.
using PackedFileTime = std::uint32_t;

// 1 January 1980 00:00:00 and 31 December 2107 23:59:58, the ends of the packed range;
// a last-write time outside the range is clamped to the nearer end.
inline constexpr PackedFileTime kEarliestPackedTime = (1u << 21) | (1u << 16);
inline constexpr PackedFileTime kLatestPackedTime =
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// Packs a local date and time as the system's calendar gives it (month and day from 1,
// a leap second as 60): an odd second goes down to the even one before it, and a year
// outside the packed range gives that range's nearer end.
constexpr PackedFileTime PackLocalDateTime(long year, int month, int day, int hour, int minute,
                                           int second) {
  if (year < 1980) return kEarliestPackedTime;
  if (year > 2107) return kLatestPackedTime;
  // A leap second would make a seconds field that no date-time value takes.
  const int seconds_field = (second > 59 ? 59 : second) / 2;
  return (static_cast<PackedFileTime>(year - 1980) << 25) |
         (static_cast<PackedFileTime>(month) << 21) | (static_cast<PackedFileTime>(day) << 16) |
         (static_cast<PackedFileTime>(hour) << 11) | (static_cast<PackedFileTime>(minute) << 5) |
         static_cast<PackedFileTime>(seconds_field);
}
