#include "index_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "failures.h"
#include "fake_platform.h"

namespace {

TEST(IndexRun, WithoutDocumentsPutsAnEmptyIndexInPlace) {
  FakePlatform platform;
  platform.files[NativePath("/docs/pageindex.html")] = "old index";
  RunIndex(platform, "/");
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

TEST(IndexRun, ListsTheDocumentsNewestFirst) {
  FakePlatform platform;
  platform.folder = {{"old.html", Packed(2001, 2, 3)},
                     {"new.html", Packed(2020, 11, 12, 13, 14, 16)},
                     {"sub.html", Packed(2030, 1, 1), EntryKind::kFolder}};
  RunIndex(platform, ".");
  EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")],
            "12.11.2020 <a href=\"new.html\">new.html</a><br>\r\n"
            "03.02.2001 <a href=\"old.html\">old.html</a><br>\r\n");
}

TEST(IndexRun, AnInvalidTimeEndsTheRunWithoutAnIndex) {
  FakePlatform platform;
  platform.folder = {{"good.html", Packed(2001, 2, 3)}, {"bad.html", 0}};
  EXPECT_THROW(RunIndex(platform, "/"), EConvertError);
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"open " + NativePath("/docs/*.html"), "close listing"}));
  EXPECT_TRUE(platform.files.empty());
}

}  // namespace
