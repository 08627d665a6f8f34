// End-to-end cases that behave the same on every system, compiled into the system
// tests of Linux and of Windows: the built program, copied into fresh folders and run
// as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_folder.h"

namespace {

// The arguments of every run are ignored, and one run starts from another working folder. Every
// run must still write the index beside the program in `folder`, empty because that folder holds
// no document, and print nothing.
TEST(EndToEnd, AnEmptyFolderGetsAnEmptyIndexAndNothingIsPrinted) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::string program = InstallProgram(folder);
  const std::pair<std::vector<std::string>, const TempFolder*> runs[] = {
      {{}, &folder}, {{"--help", "x.html", "-"}, &folder}, {{"ignored", "arguments"}, &elsewhere}};
  for (const auto& [args, working_folder] : runs) {
    const RunResult result = RunProgram(program, args, TestEnvironment(), working_folder->path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(Exists(folder / "pageindex.html"));
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), "");
  }
}

// Only regular files ending in .html are listed. The hidden file and short.htm are newer than
// every listed document but are still left out, and so is the folder named sub.html. The ampersand
// in a name becomes &amp; in the text.
TEST(EndToEnd, ListsDocumentsNewestFirstAndSkipsFoldersAndHiddenFiles) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "old.html", "x", UtcTime(2001, 2, 3, 12));
  WriteDocument(folder / "new & shiny.html", "x", UtcTime(2020, 11, 12, 12));
  WriteDocument(folder / "b.html", "x", UtcTime(2010, 1, 1, 12));
  WriteDocument(folder / "A.html", "x", UtcTime(2010, 1, 1, 12));
  WriteHiddenDocument(folder, "hidden.html", UtcTime(2030, 1, 1, 12));
  WriteDocument(folder / "short.htm", "x", UtcTime(2030, 1, 1, 12));
  MakeFolder(folder / "sub.html");
  const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            Line(Date("12", "11", "2020"), "new &amp; shiny.html") +
                Line(Date("01", "01", "2010"), "b.html") +
                Line(Date("01", "01", "2010"), "A.html") +
                Line(Date("03", "02", "2001"), "old.html"));
}

// A folder at the index's path makes creating the index fail. The report quotes the full path and
// ends in the reason text that FolderInTheWayText gives for this system.
TEST(EndToEnd, AFolderNamedLikeTheIndexIsReported) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  MakeFolder(folder / "pageindex.html");
  const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
  ExpectReport(
      result, "EFCreateError",
      "Cannot create file \"" + (folder / "pageindex.html") + "\". " + FolderInTheWayText());
}

// A time before 1980 shows 1 January 1980 and one after 2107 shows 31 December 2107, the two ends
// of the packed range.
TEST(EndToEnd, DatesFollowTheLocaleAndOutsideThePackedRangeShowItsNearerEnd) {
  struct Document {
    const char* name;
    std::int64_t time;
  };
  struct Case {
    const char* what;
    std::vector<Document> documents;
    std::string index;
  };
  const Case cases[] = {
      {"the date follows the locale",
       {{"doc.html", UtcTime(2009, 3, 5, 12)}},
       Line(Date("05", "03", "2009"), "doc.html")},
      {"dates outside the range",
       {{"future.html", UtcTime(2200, 6, 1, 12)}, {"past.html", UtcTime(1975, 6, 1, 12)}},
       Line(Date("31", "12", "2107"), "future.html") + Line(Date("01", "01", "1980"), "past.html")},
  };
  // Each case gets a fresh folder and program, so the documents of one case never reach another
  // case's index.
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string program = InstallProgram(folder);
    for (const Document& document : c.documents)
      WriteDocument(folder / document.name, "x", document.time);
    const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
    EXPECT_EQ(result.exit_status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), c.index) << c.what;
  }
}

}  // namespace
