/*
 * These tests check the failure exception classes and the trimming of system error text. Raise
 * must throw classes that can be caught through their listed bases and through std::exception with
 * the message intact. TrimErrorText must strip trailing blanks, control characters and full stops,
 * and leave inner text alone.
 */
#include "failures.h"

#include <gtest/gtest.h>

#include <exception>

namespace {

TEST(Failures, HaveTheirBases) {
  EXPECT_THROW(Raise<EFCreateError>(""), EFileStreamError);
  EXPECT_THROW(Raise<EFCreateError>(""), EStreamError);
  EXPECT_THROW(Raise<EWriteError>(""), EFilerError);
  EXPECT_THROW(Raise<EWriteError>(""), EStreamError);
  EXPECT_THROW(Raise<EOSError>(""), Exception);
  EXPECT_THROW(Raise<EConvertError>(""), Exception);
  // Code that knows only standard exceptions still gets the message.
  EXPECT_THROW(Raise<EOSError>(""), std::exception);
  // Catching as std::exception must still give the exact message through what().
  try {
    Raise<EWriteError>("Stream write error");
  } catch (const std::exception& failure) {
    EXPECT_STREQ(failure.what(), "Stream write error");
  }
}

// Stops inside the text, as in "v1.2 x", are kept. A trailing three-byte UTF-8 sequence is trimmed
// like a stop, even when mixed with '.' and blanks. Its first two bytes alone are not a match and
// stay.
TEST(Failures, LosesTrailingBlanksControlsAndFullStops) {
  EXPECT_EQ(TrimErrorText("Access is denied.\r\n"), "Access is denied");
  EXPECT_EQ(TrimErrorText("Permission denied"), "Permission denied");
  EXPECT_EQ(TrimErrorText("a. . \t"), "a");
  EXPECT_EQ(TrimErrorText("...\n"), "");
  EXPECT_EQ(TrimErrorText("v1.2 x"), "v1.2 x");
  EXPECT_EQ(TrimErrorText("\xE6\x8B\x92\xE5\x90\xA6\xE3\x80\x82\r\n"), "\xE6\x8B\x92\xE5\x90\xA6");
  EXPECT_EQ(TrimErrorText("a\xE3\x80\x82.\xE3\x80\x82 "), "a");
  EXPECT_EQ(TrimErrorText("a\xE3\x80"), "a\xE3\x80");
}

}  // namespace
