/*
 * Encodes a collation weight in one to four bytes whose first byte gives the length: below 0x80
 * for one byte, 0x80 to 0xBF for two, 0xC0 to 0xDF for three, 0xE0 and up for four, so bytewise
 * order follows weight order.
 */
#include "platform/collation_weights.h"

char* PutCollationWeight(char* out, std::uint32_t weight) {
  // For example, 0x1234 becomes the two bytes 0x92 0x34.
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
