/*
 * Tests WriteIndexFile against the fake platform, which keeps files in a map from path to contents
 * and records each call it receives as a line of text. A normal run creates a temporary file
 * beside the index and writes every line in one call. It then prepares and syncs that file,
 * renames it over the index, syncs the replacement and closes the handle, and the tests compare
 * that whole call sequence. Injected faults check that any failure before the rename keeps the old
 * index and removes the temporary file. They also check that a folder refusing new files falls
 * back to rewriting the index in place.
 */
#include "index_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "failures.h"
#include "fake_platform.h"
#include "text_lines.h"

namespace {

// The folder ends in a slash, so the index path is the folder followed by the bare name that each
// test passes to WriteIndexFile.
const std::string kFolder = "/docs/";
const std::string kPath = "/docs/pageindex.html";
// The temporary path is the prefix recorded in the create call plus the tag the fake platform
// appends; each test checks that no file is left at this path.
const std::string kTemporary = "/docs/.pageindex.html.tmp.000000000000";

// The calls of a write that puts the temporary file in place.
std::vector<std::string> ReplacingCalls(const std::vector<std::string>& writes) {
  // The create call records only the prefix, so the appended tag plays no part in the expected
  // calls.
  std::vector<std::string> calls = {"create temporary /docs/.pageindex.html.tmp."};
  calls.insert(calls.end(), writes.begin(), writes.end());
  // After the writes the index is prepared for replacement and the temporary file is synced before
  // the rename; the replacement is synced after it, and the handle is closed last.
  calls.insert(calls.end(), {"prepare " + kPath, "sync", "replace " + kTemporary + " " + kPath,
                             "sync replacement " + kPath, "close file"});
  return calls;
}

// Lines are written as they stand: bytes beyond ASCII and embedded LF or CR pass unchanged, and
// only CRLF is added, so the lines a, b and c become 9 bytes.
TEST(IndexWriter, WritesEveryLineWithCrLfInOneWrite) {
  struct Case {
    std::vector<std::string> lines;
    std::string bytes;
  };
  const Case cases[] = {
      {{"one"}, "one\r\n"},
      {{"a", "b", "c"}, "a\r\nb\r\nc\r\n"},
      {{"a", "", "c"}, "a\r\n\r\nc\r\n"},
      {{""}, "\r\n"},
      {{"caf\xE9 \xFF"}, "caf\xE9 \xFF\r\n"},
      {{"in\nside\r"}, "in\nside\r\r\n"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    // With an existing index, each case also shows that the old contents are replaced rather than
    // appended to.
    platform.files[kPath] = "old";
    WriteIndexFile(TextLines(c.lines), kFolder, "pageindex.html", platform);
    EXPECT_EQ(platform.files[kPath], c.bytes);
    EXPECT_EQ(platform.files.count(kTemporary), 0u);
    // The whole text goes out in one write call whose size is the byte count, for example write 9
    // for the three one-letter lines.
    EXPECT_EQ(platform.calls, ReplacingCalls({"write " + std::to_string(c.bytes.size())}));
  }
}

// With no lines, no write call is made, yet the empty file still replaces the index through the
// same prepare, sync and rename steps.
TEST(IndexWriter, AnEmptyListPutsAnEmptyFileInPlaceWithoutWriting) {
  FakePlatform platform;
  WriteIndexFile(TextLines({}), kFolder, "pageindex.html", platform);
  EXPECT_EQ(platform.files.count(kPath), 1u);
  EXPECT_EQ(platform.files[kPath], "");
  EXPECT_EQ(platform.calls, ReplacingCalls({}));
}

// Each failure on the way to the replace: the old index stays, the temporary file goes.
TEST(IndexWriter, AFailureLeavesTheOldIndexAndRemovesTheTemporaryFile) {
  struct Case {
    const char* what;
    void (*inject)(FakePlatform&);
    const char* class_name;
    std::string message;
  };
  // Write and sync faults raise EWriteError. Refusal of the prepare step and a failed rename raise
  // EFCreateError, whose message names the index and the system's text for the code.
  const Case cases[] = {
      {"short write", [](FakePlatform& p) { p.write_limit = 4; }, "EWriteError",
       "Stream write error"},
      {"sync", [](FakePlatform& p) { p.sync_fails = true; }, "EWriteError", "Stream write error"},
      {"refusal", [](FakePlatform& p) { p.refusal = 13; }, "EFCreateError",
       "Cannot create file \"/docs/pageindex.html\". Permission denied"},
      {"replace", [](FakePlatform& p) { p.replace_error = 5; }, "EFCreateError",
       "Cannot create file \"/docs/pageindex.html\". Error 5"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.files[kPath] = "old";
    c.inject(platform);
    try {
      WriteIndexFile(TextLines({"first", "second"}), kFolder, "pageindex.html", platform);
      // ADD_FAILURE rather than FAIL, so the checks after the try block still run for this case.
      ADD_FAILURE() << "no failure: " << c.what;
    } catch (const Exception& failure) {
      EXPECT_STREQ(failure.ClassName(), c.class_name) << c.what;
      EXPECT_EQ(failure.Message(), c.message) << c.what;
    }
    // Only the old index remains: the temporary file is gone and no other file was created.
    EXPECT_EQ(platform.files, (std::map<std::string, std::string>{{kPath, "old"}})) << c.what;
    // Removal is the last call, so it follows the single close.
    EXPECT_EQ(platform.calls.back(), "remove " + kTemporary) << c.what;
    EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "close file"), 1) << c.what;
  }
}

// The new index is in place, but the run cannot tell that it will last: a failure, and
// the index is no temporary file to remove.
TEST(IndexWriter, AReplaceThatCannotBeSyncedRaisesEWriteError) {
  FakePlatform platform;
  platform.files[kPath] = "old";
  platform.replacement_sync_fails = true;
  try {
    WriteIndexFile(TextLines({"new"}), kFolder, "pageindex.html", platform);
    FAIL() << "no failure";
  } catch (const EWriteError& failure) {
    EXPECT_EQ(failure.Message(), "Stream write error");
  }
  // The rename has happened, so the new index stays and no remove call is made; the calls match
  // those of a successful run.
  EXPECT_EQ(platform.files, (std::map<std::string, std::string>{{kPath, "new\r\n"}}));
  EXPECT_EQ(platform.calls, ReplacingCalls({"write 5"}));
}

// A failed temporary create in a folder open to new files is reported at once, without the
// fallback. Code 99 has no system text, so the message ends with the period and space.
TEST(IndexWriter, ACreationFailureNamesTheIndexAndTheSystemText) {
  struct Case {
    int error;
    std::string message;
  };
  const Case cases[] = {
      {28, "Cannot create file \"/docs/pageindex.html\". Error 28"},
      {99, "Cannot create file \"/docs/pageindex.html\". "},  // the system has no text
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.temporary_error = c.error;
    try {
      WriteIndexFile(TextLines({"x"}), kFolder, "pageindex.html", platform);
      FAIL() << "no failure";
    } catch (const EFCreateError& failure) {
      EXPECT_EQ(failure.Message(), c.message);
    }
    // Nothing follows the failed create, with no remove and no close, since no file was opened.
    EXPECT_EQ(platform.calls,
              (std::vector<std::string>{"create temporary /docs/.pageindex.html.tmp."}));
  }
}

// A folder that takes no new file: the index itself is rewritten, as it stands.
TEST(IndexWriter, InAFolderClosedToNewFilesTheIndexIsRewrittenInPlace) {
  FakePlatform platform;
  platform.temporary_error = 13;
  // Both settings are needed: the temporary create must fail and the folder must be reported
  // closed before the index is opened directly.
  platform.folder_closed = true;
  platform.files[kPath] = "old contents";
  WriteIndexFile(TextLines({"a"}), kFolder, "pageindex.html", platform);
  EXPECT_EQ(platform.files[kPath], "a\r\n");
  // The fallback truncates and writes the index itself, with no prepare, sync or rename.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"create temporary /docs/.pageindex.html.tmp.",
                                                      "create " + kPath, "write 3", "close file"}));

  FakePlatform refused;
  refused.temporary_error = 13;
  refused.folder_closed = true;
  // When the direct create fails as well, its error is the one raised.
  refused.create_error = 13;
  try {
    WriteIndexFile(TextLines({"x"}), kFolder, "pageindex.html", refused);
    FAIL() << "no failure";
  } catch (const EFCreateError& failure) {
    EXPECT_EQ(failure.Message(), "Cannot create file \"/docs/pageindex.html\". Permission denied");
  }
}

TEST(IndexWriter, AFailedCloseOfARewriteInPlaceRaisesEWriteError) {
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{"a"}, std::vector<std::string>{}}) {
    FakePlatform platform;
    platform.temporary_error = 30;
    platform.folder_closed = true;
    platform.close_fails = true;
    try {
      WriteIndexFile(TextLines(lines), kFolder, "pageindex.html", platform);
      ADD_FAILURE() << "no failure for " << lines.size() << " lines";
    } catch (const EWriteError& failure) {
      EXPECT_EQ(failure.Message(), "Stream write error");
    }
    // The failed close is made once and not retried.
    EXPECT_EQ(std::count(platform.calls.begin(), platform.calls.end(), "close file"), 1);
  }
}

}  // namespace
