// Collation weights as bytes: the sort transform of a text gives a sequence of weights,
// and its collation key is their encodings one after another, compared bytewise.
#pragma once

#include <cstdint>

// The most bytes that one weight's encoding takes.
inline constexpr int kLongestWeight = 4;

// Writes the encoding of `weight` (below 2^29) to `out` and returns the position after
// it. The bytewise order of encodings is the order of the weights: small weights take
// one byte, and a longer encoding starts with a larger first byte. Inline: a key takes
// one call per character.
inline char* PutCollationWeight(char* out, std::uint32_t weight) {
  if (weight < 0x80) {
    *out++ = static_cast<char>(weight);
  } else if (weight < 0x4000) {
    *out++ = static_cast<char>(0x80 | (weight >> 8));
    *out++ = static_cast<char>(weight & 0xFF);
  } else if (weight < 0x200000) {
    *out++ = static_cast<char>(0xC0 | (weight >> 16));
    *out++ = static_cast<char>((weight >> 8) & 0xFF);
    *out++ = static_cast<char>(weight & 0xFF);
  } else {
    *out++ = static_cast<char>(0xE0 | ((weight >> 24) & 0x1F));
    *out++ = static_cast<char>((weight >> 16) & 0xFF);
    *out++ = static_cast<char>((weight >> 8) & 0xFF);
    *out++ = static_cast<char>(weight & 0xFF);
  }
  return out;
}
