/*
 * Checks the path rules under the slash and backslash test syntaxes: where the program's folder
 * ends and what prefix its entries get, how the index path comes from the executable's path, and
 * how temporary names are built and recognized.
 */
#include "path_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "path_syntaxes.h"

namespace {

TEST(PathRules, EndsAtTheLastDelimiter) {
  struct Case {
    const PathSyntax* syntax;
    std::string path;
    std::string folder;
    std::string prefix;  // of the paths in the folder
  };
  // The folder keeps everything up to and including the last delimiter. For "C:pageindex.exe" that
  // delimiter is ":", so the prefix gets a backslash added.
  const Case cases[] = {
      {&kSlashSyntax, "/srv/pages/pageindex", "/srv/pages/", "/srv/pages/"},
      {&kSlashSyntax, "/srv/a\\b:c/pageindex", "/srv/a\\b:c/", "/srv/a\\b:c/"},
      {&kBackslashSyntax, "C:\\docs\\pageindex.exe", "C:\\docs\\", "C:\\docs\\"},
      {&kBackslashSyntax, "C:pageindex.exe", "C:", "C:\\"},
      // Every "\" byte is a separator: UTF-8 has none inside a character.
      {&kBackslashSyntax, "C:\\\xE8\xA1\xA8\\x.exe", "C:\\\xE8\xA1\xA8\\", "C:\\\xE8\xA1\xA8\\"},
      {&kBackslashSyntax, "C:\\docs\\\x95\x5C.exe", "C:\\docs\\\x95\\", "C:\\docs\\\x95\\"},
  };
  for (const Case& c : cases) {
    const std::string folder = ProgramFolder(c.path, *c.syntax);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(FolderPrefix(folder, *c.syntax), c.prefix) << c.path;
  }
}

TEST(PathRules, ReplacesTheExtensionOfTheLastComponent) {
  struct Case {
    const PathSyntax* syntax;
    std::string executable;
    std::string index;
  };
  // The bytes after the last "." of the last component become "html", even when there are none. A
  // last component without a dot, such as "c" in "C:a.b:c", gets ".html" appended.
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
      {&kBackslashSyntax, "C:\\docs\\\xE8\xA1\xA8\xE7\xB4\x99.exe",
       "C:\\docs\\\xE8\xA1\xA8\xE7\xB4\x99.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IndexFilePath(c.executable, *c.syntax), c.index) << c.executable;
  }
}

TEST(PathRules, IsHiddenNeverAnIndexAndFitsTheLongestName) {
  EXPECT_EQ(TemporaryNamePrefix("pageindex.html"), ".pageindex.html.tmp.");
  const std::string longest(250, 'n');
  // The tags accepted below are twelve characters long, so the prefix is held to 243 bytes. That
  // leaves at most 237 bytes of name between "." and ".tmp.".
  EXPECT_EQ(TemporaryNamePrefix(longest + ".html").size() + kTemporaryTagLength, 255u);
  // A character of two bytes that would end at the limit is left out whole.
  const std::string prefix = TemporaryNamePrefix(std::string(236, 'n') + "\xC3\xA9" + "x.html");
  EXPECT_EQ(prefix, "." + std::string(236, 'n') + ".tmp.");

  // A tag is exactly twelve digits or lowercase letters following the given prefix.
  EXPECT_TRUE(IsTemporaryName(".p.html.tmp.0123456789az", ".p.html.tmp."));
  EXPECT_FALSE(IsTemporaryName(".p.html.tmp.0123456789a", ".p.html.tmp."));
  EXPECT_FALSE(IsTemporaryName(".p.html.tmp.0123456789azz", ".p.html.tmp."));
  EXPECT_FALSE(IsTemporaryName(".p.html.tmp.0123456789aZ", ".p.html.tmp."));
  EXPECT_FALSE(IsTemporaryName(".q.html.tmp.0123456789az", ".p.html.tmp."));
}

}  // namespace
