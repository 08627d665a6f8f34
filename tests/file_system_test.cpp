/*
 * Checks that a FileHandle from FakePlatform closes its file exactly once. A move hands the file
 * over without closing it, and leaving scope closes it. A second Close does nothing, and a failed
 * Close still leaves the handle closed. Closes counts the fake's recorded "close file" calls.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "fake_platform.h"

namespace {

std::ptrdiff_t Closes(const FakePlatform& platform) {
  return std::count(platform.calls.begin(), platform.calls.end(), "close file");
}

TEST(FileSystem, ClosesItsFileOnceWhereverItEnds) {
  FakePlatform platform;
  {
    SystemResult<FileHandle> created = platform.CreateIndexFile("/docs/a.html");
    ASSERT_TRUE(created.ok());
    FileHandle moved = std::move(created.value());
    EXPECT_FALSE(created.value().is_open());
    EXPECT_TRUE(moved.is_open());
    FileHandle assigned;
    assigned = std::move(moved);
    // Neither move closed anything. The one open file is closed when `assigned` leaves the scope,
    // which brings the count to 1.
    EXPECT_EQ(Closes(platform), 0);
  }
  EXPECT_EQ(Closes(platform), 1);

  SystemResult<FileHandle> closed = platform.CreateIndexFile("/docs/b.html");
  ASSERT_TRUE(closed.ok());
  EXPECT_TRUE(closed.value().Close().ok());
  EXPECT_FALSE(closed.value().is_open());
  EXPECT_TRUE(closed.value().Close().ok());  // closed already: nothing to do
  EXPECT_EQ(Closes(platform), 2);
}

TEST(FileSystem, AFailedCloseIsReportedAndTheFileIsClosedAnyway) {
  FakePlatform platform;
  platform.close_fails = true;
  SystemResult<FileHandle> created = platform.CreateIndexFile("/docs/a.html");
  ASSERT_TRUE(created.ok());
  const SystemResult<void> closed = created.value().Close();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().Text(), "Error 5");
  EXPECT_FALSE(created.value().is_open());
  // A handle that takes another's place closes the file it held first.
  SystemResult<FileHandle> first = platform.CreateIndexFile("/docs/b.html");
  SystemResult<FileHandle> second = platform.CreateIndexFile("/docs/c.html");
  // The failed close counted 1. Assigning over an open handle closes the file it held, which
  // brings the count to 2 before either handle is destroyed.
  first.value() = std::move(second.value());
  EXPECT_EQ(Closes(platform), 2);
}

}  // namespace
