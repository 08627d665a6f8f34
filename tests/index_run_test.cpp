#include "index_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "failures.h"
#include "fake_platform.h"
#include "path_syntaxes.h"

namespace {

TEST(IndexFilePath, ReplacesTheExtensionOfTheLastComponent) {
  struct Case {
    const PathSyntax* syntax;
    std::string executable;
    std::string index;
  };
  const Case cases[] = {
      {&kSlashSyntax, "/srv/pages/pageindex", "/srv/pages/pageindex.html"},
      {&kSlashSyntax, "/srv/pages.old/builder", "/srv/pages.old/builder.html"},
      {&kSlashSyntax, "/srv/site.index.exe", "/srv/site.index.html"},
      {&kSlashSyntax, "/srv/builder.", "/srv/builder.html"},
      {&kSlashSyntax, "/srv/.exe", "/srv/.html"},
      {&kSlashSyntax, "/srv/a.b\\c", "/srv/a.html"},  // "\" is a name character here
      {&kSlashSyntax, "/srv/a.b:c", "/srv/a.html"},
      {&kBackslashSyntax, "C:\\pages.old\\builder", "C:\\pages.old\\builder.html"},
      {&kBackslashSyntax, "C:\\docs\\pageindex.exe", "C:\\docs\\pageindex.html"},
      {&kBackslashSyntax, "C:a.b:c", "C:a.b:c.html"},
      // UTF-8 has no "\" byte inside a character: 0x5C always ends a component.
      {&kBackslashSyntax, "C:\\docs\\\xE8\xA1\xA8\xE7\xB4\x99.exe", "C:\\docs\\\xE8\xA1\xA8\xE7\xB4\x99.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndexFilePath(c.executable, *c.syntax), c.index) << c.executable;
  }
}

TEST(IndexRun, WithoutDocumentsPutsAnEmptyIndexInPlace) {
  FakePlatform platform;
  platform.files[NativePath("/docs/pageindex.html")] = "old index";
  RunIndex(platform, '/');
  const std::string temporary = NativePath("/docs/.pageindex.html.tmp.000000000000");
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"open " + NativePath("/docs/*.html"), "close listing",
                                      "create temporary " + NativePath("/docs/.pageindex.html.tmp."), "sync",
                                      "check " + NativePath("/docs/pageindex.html"),
                                      "replace " + temporary + " " + NativePath("/docs/pageindex.html"),
                                      "close file"}));
  EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")], "");
}

TEST(IndexRun, NeverListsTheIndexAndRemovesOnlyTemporaryFilesOfItsOwn) {
  FakePlatform platform;
  platform.folder = {{"pageindex.html", Packed(2001, 2, 3), 0},
                     {".pageindex.html.tmp.0123456789az", 0, 0},
                     {".pageindex.html.tmp.0123456789a", 0, 0},
                     {".pageindex.html.tmp.0123456789aZ", 0, 0},
                     {".other.html.tmp.0123456789az", 0, kAttributeHidden},
                     {"doc.html", Packed(2002, 2, 3), 0}};
  RunIndex(platform, '/');
  EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")], "03/02/2002 <a href=\"doc.html\">doc.html</a><br>\r\n");
  EXPECT_EQ(std::count_if(platform.calls.begin(), platform.calls.end(),
                          [](const std::string& call) { return call.starts_with("remove leftover"); }),
            1);
  EXPECT_NE(std::find(platform.calls.begin(), platform.calls.end(),
                      "remove leftover " + NativePath("/docs/.pageindex.html.tmp.0123456789az")),
            platform.calls.end());
}

TEST(IndexRun, ListsTheDocumentsNewestFirst) {
  FakePlatform platform;
  platform.folder = {{"old.html", Packed(2001, 2, 3), 0},
                     {"new.html", Packed(2020, 11, 12, 13, 14, 16), 0},
                     {"sub.html", Packed(2030, 1, 1), kAttributeDirectory}};
  RunIndex(platform, '.');
  EXPECT_EQ(platform.files[NativePath("/docs/pageindex.html")],
            "12.11.2020 <a href=\"new.html\">new.html</a><br>\r\n"
            "03.02.2001 <a href=\"old.html\">old.html</a><br>\r\n");
}

TEST(IndexRun, AnInvalidTimeEndsTheRunWithoutAnIndex) {
  FakePlatform platform;
  platform.folder = {{"good.html", Packed(2001, 2, 3), 0}, {"bad.html", 0, 0}};
  EXPECT_THROW(RunIndex(platform, '/'), EConvertError);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"open " + NativePath("/docs/*.html"), "close listing"}));
  EXPECT_TRUE(platform.files.empty());
}

}  // namespace
