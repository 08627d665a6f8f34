// The change instant: the moment of a document's last change as the system keeps it,
// in UTC, which orders the index whatever the local clocks showed.
#pragma once

#include <compare>
#include <cstdint>

// Seconds since 1 January 1970 00:00:00 UTC, always even: documents changed within the
// same two seconds share their instant. Unlike the local time, it never repeats when the
// clocks go back.
struct ChangeInstant {
  std::int64_t seconds = 0;
  auto operator<=>(const ChangeInstant&) const = default;
};

// The instant of a last change `seconds` after 1970 (before it when negative): an odd
// second goes down to the even one before it.
constexpr ChangeInstant ToChangeInstant(std::int64_t seconds) {
  return ChangeInstant{seconds - (seconds & 1)};
}
