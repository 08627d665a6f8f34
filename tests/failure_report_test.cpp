/*
 * These tests cover the report printed for a failure. ComposeFailureReport writes a header line
 * with the exception class, the module and an eight-digit upper-case hex address. It then writes
 * the message with a full stop added unless the message already ends in one. Each line ends with
 * the caller's line end, and a message too long for the buffer is cut while the line ends stay.
 * ReportFailure writes through the platform and adds an empty line. RunReportingFailures maps any
 * escaping exception to such a report and status 1.
 */
#include "failure_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "fake_platform.h"

namespace {

// A stop is added only when the message does not already end in '.', so a trailing blank is kept
// and gets a stop after it. An empty message gets no stop and leaves an empty second line.
TEST(FailureReport, ComposesBothLinesWithTheFullStopRule) {
  struct Case {
    const char* message;
    const char* line_end;
    const char* expected;
  };
  const Case cases[] = {
      {"Stream write error", "\r\n",
       "Exception EWriteError in module pageindex at 0000ABCD.\r\n"
       "Stream write error.\r\n"},
      {"Ends in a dot.", "\r\n",
       "Exception EWriteError in module pageindex at 0000ABCD.\r\n"
       "Ends in a dot.\r\n"},
      {"", "\r\n", "Exception EWriteError in module pageindex at 0000ABCD.\r\n\r\n"},
      {"Ends in a blank ", "\r\n",
       "Exception EWriteError in module pageindex at 0000ABCD.\r\n"
       "Ends in a blank .\r\n"},
      {"Stream write error", "\n",
       "Exception EWriteError in module pageindex at 0000ABCD.\n"
       "Stream write error.\n"},
      {"Ends in a dot.", "\n",
       "Exception EWriteError in module pageindex at 0000ABCD.\n"
       "Ends in a dot.\n"},
      {"", "\n", "Exception EWriteError in module pageindex at 0000ABCD.\n\n"},
  };
  for (const Case& c : cases) {
    static char report[kFailureReportSize];
    const std::size_t length =
        ComposeFailureReport("EWriteError", "pageindex", 0xABCD, c.message, c.line_end, report);
    EXPECT_EQ(std::string(report, length), c.expected) << c.message;
  }
}

TEST(FailureReport, AddressIsEightUppercaseDigitsOfTheLowWord) {
  static char report[kFailureReportSize];
  // On a 32-bit system the address is its low word already.
  const auto address = static_cast<std::uintptr_t>(0x1234FEDCBA98ULL);
  const std::size_t length = ComposeFailureReport("E", "m", address, "x", "\r\n", report);
  EXPECT_EQ(std::string(report, length), "Exception E in module m at FEDCBA98.\r\nx.\r\n");
}

// The module name is 765 bytes and the reason is 3069 bytes, alongside a path of kLongestPathText
// bytes. Each report must still come back whole, with nothing cut, in both line-end styles.
TEST(FailureReport, APathAsLongAsTheSystemTakesIsWholeAndItsReasonFollows) {
  // The longest path either system takes, the longest module name (255 UTF-16 units of
  // three bytes each in UTF-8) and a long reason of the system's own.
  const std::string path = std::string(1, '/').append(kLongestPathText - 1, 'e');
  const std::string module(3 * 255, 'm');
  const std::string reason(3 * 1023, 'r');
  struct Case {
    const char* what;
    std::string message;
  };
  // A 4095-byte path paired with a short reason.
  const std::string linux_path = path.substr(0, 4095);
  const Case cases[] = {
      {"create", "Cannot create file \"" + path + "\". " + reason},
      {"examine", "Cannot examine \"" + path + "\". " + reason},
      {"Linux's longest", "Cannot create file \"" + linux_path + "\". Is a directory"},
  };
  static char report[kFailureReportSize];
  for (const Case& c : cases) {
    for (const char* line_end : {"\r\n", "\n"}) {
      const std::size_t length = ComposeFailureReport("EFCreateError", module.c_str(), 0xABCD,
                                                      c.message, line_end, report);
      EXPECT_EQ(std::string(report, length), "Exception EFCreateError in module " + module +
                                                 " at 0000ABCD." + line_end + c.message + "." +
                                                 line_end)
          << c.what;
    }
  }
}

// The message is twice the buffer size. The report fills the buffer to kFailureReportSize - 1
// bytes and still ends in "x." and the line end, so the cut falls inside the message.
TEST(FailureReport, AnOverlongMessageIsCutButTheLineEndsStay) {
  for (const char* line_end : {"\r\n", "\n"}) {
    static char report[kFailureReportSize];
    const std::size_t length = ComposeFailureReport(
        "E", "m", 0, std::string(2 * kFailureReportSize, 'x'), line_end, report);
    EXPECT_EQ(length, kFailureReportSize - 1);
    // The text read starts at the last 'x' kept, followed by the stop and then the line end.
    EXPECT_EQ(std::string(report + length - 2 - std::strlen(line_end)),
              std::string("x.") + line_end);
  }
}

// The fake describes every code address as module "pageindex" at 0x1234. The test sets the fake's
// line end, then checks that the report uses it for both lines and for the closing empty line.
TEST(FailureReport, IsWrittenWithAClosingEmptyLineInTheProcesssLineEnds) {
  struct Case {
    const char* line_end;
    const char* expected;
  };
  const Case cases[] = {
      {"\r\n",
       "Exception EFCreateError in module pageindex at 00001234.\r\n"
       "Cannot create file \"/x\". Is a directory.\r\n\r\n"},
      {"\n",
       "Exception EFCreateError in module pageindex at 00001234.\n"
       "Cannot create file \"/x\". Is a directory.\n\n"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.line_end = c.line_end;
    try {
      Raise<EFCreateError>("Cannot create file \"/x\". Is a directory");
    } catch (const Exception& failure) {
      EXPECT_STREQ(failure.ClassName(), "EFCreateError");
      EXPECT_NE(failure.RaiseAddress(), nullptr);
      ReportFailure(failure, platform);
    }
    EXPECT_EQ(platform.standard_error, c.expected);
  }
}

// A run with no exception returns 0 and writes nothing. A std::bad_alloc is reported as
// EOutOfMemory with "Out of memory". Any other std::exception is reported under the class name
// "Exception" with its what() text.
TEST(FailureReport, EveryExceptionThatEscapesTheRunIsReportedWithStatusOne) {
  struct Case {
    const char* what;
    std::function<void()> run;
    int status;
    std::string report;
  };
  // The expected reports use "\r\n" because that is the fake's default line end.
  const Case cases[] = {
      {"no failure", [] {}, 0, ""},
      {"a failure of the program", [] { Raise<EOSError>("Cannot list folder \"/x/\". Error 5"); },
       1,
       "Exception EOSError in module pageindex at 00001234.\r\n"
       "Cannot list folder \"/x/\". Error 5.\r\n\r\n"},
      {"exhausted memory", [] { throw std::bad_alloc(); }, 1,
       "Exception EOutOfMemory in module pageindex at 00001234.\r\nOut of memory.\r\n\r\n"},
      {"any other exception", [] { throw std::runtime_error("vector too long"); }, 1,
       "Exception Exception in module pageindex at 00001234.\r\nvector too long.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    EXPECT_EQ(RunReportingFailures(platform, c.run), c.status) << c.what;
    EXPECT_EQ(platform.standard_error, c.report) << c.what;
  }
}

}  // namespace
