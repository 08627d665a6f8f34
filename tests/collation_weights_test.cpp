/*
 * Checks that PutCollationWeight writes each weight in one to four bytes and that the byte strings
 * compare in the same order as the weights.
 */
#include "platform/collation_weights.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace std::string_literals;

std::string Encoded(std::uint32_t weight) {
  char bytes[kLongestWeight];
  // PutCollationWeight returns how many bytes it wrote into the buffer.
  return std::string(bytes, PutCollationWeight(bytes, weight));
}

TEST(CollationWeights, EncodeInTheOrderOfTheWeights) {
  struct Case {
    std::uint32_t weight;
    std::string bytes;
  };
  // The "s" suffix keeps the zero bytes, which a plain literal would end at.
  const Case cases[] = {
      {0, "\x00"s},
      {0x7F, "\x7F"},
      {0x80, "\x80\x80"},
      {0x3FFF, "\xBF\xFF"},
      {0x4000, "\xC0\x40\x00"s},
      {0x1FFFFF, "\xDF\xFF\xFF"},
      {0x200000, "\xE0\x20\x00\x00"s},
      {0x1FFFFFFF, "\xFF\xFF\xFF\xFF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encoded(c.weight), c.bytes) << std::hex << c.weight;
  // Neighbours across each change of length, and far apart, compare as their weights.
  for (std::size_t i = 1; i < std::size(cases); ++i) {
    EXPECT_LT(Encoded(cases[i - 1].weight), Encoded(cases[i].weight))
        << std::hex << cases[i].weight;
    // Subtracting one from each listed weight pairs each first weight of a length with the last
    // weight of the shorter length.
    EXPECT_LT(Encoded(cases[i].weight - 1), Encoded(cases[i].weight))
        << std::hex << cases[i].weight;
  }
}

}  // namespace
