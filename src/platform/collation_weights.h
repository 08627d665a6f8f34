// Collation weights as bytes: the sort transform of a text gives a sequence of weights,
// and its collation key is their encodings one after another, compared bytewise.
#pragma once

#include <cstdint>

// The most bytes that one weight's encoding takes.
inline constexpr int kLongestWeight = 4;

// Writes the encoding of `weight` (below 2^29) to `out` and returns the position after
// it. The bytewise order of encodings is the order of the weights: small weights take
// one byte, and a longer encoding starts with a larger first byte.
char* PutCollationWeight(char* out, std::uint32_t weight);
