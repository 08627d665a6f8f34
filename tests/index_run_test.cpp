/*
 * Tests RunIndex end to end on FakePlatform for the folder "/docs/". The call log fixes the order:
 * the listing is opened and closed, then a temporary is created, prepared against the index path,
 * synced, renamed over the index and synced again. Index contents are checked as CR LF lines,
 * newest document first, and NativePath puts each path into the platform's own form, so the
 * expectations hold on every system.
 */
#include "index_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "failures.h"
#include "fake_platform.h"

namespace {

TEST(IndexRun, WithoutDocumentsPutsAnEmptyIndexInPlace) {
  FakePlatform platform;
  // An old index with contents but no documents: the result must be an empty file that replaces
  // it, not the old text.
  platform.files[NativePath("/docs/pageindex.html")] = "old index";
  RunIndex(platform, "/");
  // The expected name is the requested prefix followed by twelve characters.
  const std::string temporary = NativePath("/docs/.pageindex.html.tmp.000000000000");
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{
                "open " + NativePath("/docs/*.html"), "close listing",
                "create temporary " + NativePath("/docs/.pageindex.html.tmp."),
                "prepare " + NativePath("/docs/pageindex.html"), "sync",
                "replace " + temporary + " " + NativePath("/docs/pageindex.html"),
                "sync replacement " + NativePath("/docs/pageindex.html"), "close file"}));
  EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")], "");
}

TEST(IndexRun, NeverListsTheIndexAndRemovesOnlyTemporaryFilesOfItsOwn) {
  FakePlatform platform;
  // Of the four temporary-looking entries, only the one with exactly twelve lowercase letters or
  // digits after this index's own prefix is removed. Eleven characters, an uppercase letter, or
  // another file's prefix are all left in place, and pageindex.html itself is never listed.
  platform.folder = {{"pageindex.html", Packed(2001, 2, 3)},
                     {".pageindex.html.tmp.0123456789az", 0},
                     {".pageindex.html.tmp.0123456789a", 0},
                     {".pageindex.html.tmp.0123456789aZ", 0},
                     {".other.html.tmp.0123456789az", 0, EntryKind::kFile, true},
                     {"doc.html", Packed(2002, 2, 3)}};
  RunIndex(platform, "/");
  EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")],
            "03/02/2002 <a href=\"doc.html\">doc.html</a><br>\r\n");
  EXPECT_EQ(
      std::count_if(platform.calls.begin(), platform.calls.end(),
                    [](const std::string& call) { return call.starts_with("remove leftover"); }),
      1);
  EXPECT_NE(std::find(platform.calls.begin(), platform.calls.end(),
                      "remove leftover " + NativePath("/docs/.pageindex.html.tmp.0123456789az")),
            platform.calls.end());
}

TEST(IndexRun, NeverListsTheIndexUnderAnotherSpellingYetListsDocumentsThatDifferInCase) {
  struct Case {
    const char* note;
    bool ignores_case;
    std::vector<std::string> names;  // besides doc.html
    const char* listed;              // the other documents listed where case counts, "" none
    bool looks_up;                   // whether the index path is looked up
  };
  const Case cases[] = {
      {"an old index under another spelling", true, {"PAGEINDEX.HTML"}, "", true},
      {"a document differing in case, no index", false, {"PAGEINDEX.HTML"}, "PAGEINDEX.HTML", true},
      {"a document differing in case beside the index",
       false,
       {"pageindex.html", "PageIndex.Html"},
       "PageIndex.Html",
       false},
      {"the index under its own spelling", true, {"pageindex.html"}, "", false},
  };
  // Windows itself takes names that differ in case for one.
  const bool system_ignores_case = NativePathSyntax().is_same_name("a.html", "A.HTML");
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.ignores_case = c.ignores_case;
    platform.folder = {{"doc.html", Packed(2001, 2, 3)}};
    for (const std::string& name : c.names) platform.folder.push_back({name, Packed(2030, 1, 1)});
    RunIndex(platform, "/");
    std::string expected;
    // A document differing from the index only in case is listed only where case counts, both in
    // the fake and on the real system.
    if (*c.listed != '\0' && !system_ignores_case) {
      expected =
          std::string("01/01/2030 <a href=\"") + c.listed + "\">" + c.listed + "</a><br>\r\n";
    }
    expected += "03/02/2001 <a href=\"doc.html\">doc.html</a><br>\r\n";
    EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")], expected) << c.note;
    const bool looked_up =
        std::find(platform.calls.begin(), platform.calls.end(),
                  "look up " + NativePath("/docs/pageindex.html")) != platform.calls.end();
    // The index path is looked up only where case counts and no entry spelled exactly
    // "pageindex.html" was listed.
    EXPECT_EQ(looked_up, c.looks_up && !system_ignores_case) << c.note;
  }
}

TEST(IndexRun, ListsTheDocumentsNewestFirst) {
  FakePlatform platform;
  platform.folder = {{"old.html", Packed(2001, 2, 3)},
                     {"new.html", Packed(2020, 11, 12, 13, 14, 16)},
                     {"sub.html", Packed(2030, 1, 1), EntryKind::kFolder}};
  // The second argument is the date separator: "." gives 12.11.2020, as "/" gives 03/02/2001 in
  // the other tests.
  RunIndex(platform, ".");
  EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")],
            "12.11.2020 <a href=\"new.html\">new.html</a><br>\r\n"
            "03.02.2001 <a href=\"old.html\">old.html</a><br>\r\n");
}

TEST(IndexRun, AnInvalidTimeEndsTheRunWithoutAnIndex) {
  FakePlatform platform;
  // Time 0 cannot be converted to a date. The call log shows the failure comes after the listing
  // is closed and before any temporary is created, so no file is written.
  platform.folder = {{"good.html", Packed(2001, 2, 3)}, {"bad.html", 0}};
  EXPECT_THROW(RunIndex(platform, "/"), EConvertError);
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"open " + NativePath("/docs/*.html"), "close listing"}));
  EXPECT_TRUE(platform.files.empty());
}

}  // namespace
