/*
 * Checks PackLocalDateTime against hand-built values: the year's offset from 1980 sits at bit 25,
 * then month, day, hour and minute, with halved seconds in the low bits. Years before 1980 or
 * after 2107 give the earliest or latest packed time.
 */
#include "packed_time.h"

#include <gtest/gtest.h>

namespace {

TEST(PackedTime, HoldsTheFieldsAndClampsYearsOutsideItsRange) {
  struct Case {
    long year;
    int month, day, hour, minute, second;
    PackedFileTime packed;
  };
  // Seconds 2 and 3 both pack as 1 because halving drops the odd second, and second 60 packs as
  // 29, the same as 59.
  const Case cases[] = {
      {2009, 3, 5, 7, 4, 2, (29u << 25) | (3u << 21) | (5u << 16) | (7u << 11) | (4u << 5) | 1u},
      {2009, 3, 5, 7, 4, 3, (29u << 25) | (3u << 21) | (5u << 16) | (7u << 11) | (4u << 5) | 1u},
      // A leap second stays in its minute.
      {2016, 12, 31, 23, 59, 60,
       (36u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
      {1980, 1, 1, 0, 0, 0, kEarliestPackedTime},
      // The first year of the range is held whole, not only its first moment.
      {1980, 6, 15, 12, 30, 44, (6u << 21) | (15u << 16) | (12u << 11) | (30u << 5) | 22u},
      {1979, 12, 31, 23, 59, 59, kEarliestPackedTime},
      {1601, 1, 1, 0, 0, 0, kEarliestPackedTime},
      {2107, 12, 31, 23, 59, 59, kLatestPackedTime},
      {2108, 1, 1, 0, 0, 0, kLatestPackedTime},
      {30828, 9, 14, 2, 48, 5, kLatestPackedTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackLocalDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.packed)
        << c.year << "-" << c.month << "-" << c.day << " " << c.second;
  }
}

}  // namespace
