/*
 * Checks how MakeTemporaryTag turns bytes into twelve characters of 0-9 and a-z, and which strings
 * IsTemporaryTag accepts.
 */
#include "platform/temporary_tag.h"

#include <gtest/gtest.h>

namespace {

TEST(TemporaryTag, TakesOneCharacterOfEachRandomByte) {
  EXPECT_EQ(MakeTemporaryTag({}), "000000000000");
  // In the expected tag each byte counts modulo 36: 36, 72 and 252 give 0, while 71 and 107 give
  // z.
  EXPECT_EQ(MakeTemporaryTag({0, 1, 9, 10, 35, 36, 71, 72, 107, 252, 254, 255}), "019az0z0z023");
  for (const std::string tag : {"000000000000", "019az0z0z023", "zzzzzzzzzzzz"}) {
    EXPECT_TRUE(IsTemporaryTag(tag)) << tag;
  }
  for (const std::string text :
       {"", "00000000000", "0000000000000", "00000000000Z", "0000 0000000", "00000000000-"}) {
    EXPECT_FALSE(IsTemporaryTag(text)) << text;
  }
}

}  // namespace
