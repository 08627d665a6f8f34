// The built program, copied into fresh folders of real files and run as a user would:
// what only Linux has (end_to_end_cases.cpp holds what every system shares).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "test_folder.h"
#include "test_shell.h"

namespace {

// The index takes the program's name with its last extension replaced, so site.index.bin writes
// site.index.html. It lists the program's folder, so b.html in the working folder is not listed
// and no index is made there.
TEST(EndToEnd, TheIndexLiesBesideTheProgramWhateverTheWorkingFolder) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::string program = InstallProgram(folder, "site.index.bin");
  WriteDocument(folder / "a.html", "a", kMarch2009);
  WriteDocument(elsewhere / "b.html", "b", kMarch2009);
  const RunResult result = RunProgram(program, {}, TestEnvironment(), elsewhere.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(folder / "site.index.html"), Line("05/03/2009", "a.html"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "site.index.html"));
}

// The old index is an hour newer than doc.html, so it would head the list if it counted as a
// document. The program leaves its own index out and writes over it.
TEST(EndToEnd, ThePreviousIndexIsReplacedAndNotListed) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "pageindex.html", "old index", kMarch2009 + 3600);
  WriteDocument(folder / "doc.html", "doc", kMarch2009);
  const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line("05/03/2009", "doc.html"));
}

// Named x.html, the program is its own index. Linux refuses to open a running program's file for
// writing, which gives Text file busy. Because the file still matches the built binary afterwards,
// it was neither removed nor truncated.
TEST(EndToEnd, AProgramNamedLikeItsIndexIsNeitherRemovedNorOverwritten) {
  TempFolder folder;
  const std::string program = InstallProgram(folder, "x.html");
  const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
  ExpectReport(result, "EFCreateError", "Cannot create file \"" + program + "\". Text file busy.",
               "x.html");
  EXPECT_EQ(ReadWholeFile(program), ReadWholeFile(PAGEINDEX_BINARY));
}

// Mode 0555 lets the folder be listed and entered but not written, so creating the index fails
// with Permission denied and no file of that name may appear.
TEST(EndToEnd, AFolderTheUserCannotWriteIsReported) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", "doc", kMarch2009);
  chmod(folder.path().c_str(), 0555);
  const RunResult result = RunProgram(program, {}, TestEnvironment(), "/", true);
  ExpectReport(result, "EFCreateError",
               "Cannot create file \"" + (folder / "pageindex.html") + "\". Permission denied.");
  EXPECT_FALSE(std::filesystem::exists(folder / "pageindex.html"));
}

// Mode 0333 allows entering and writing but not reading the folder's entries. The listing fails
// and the folder is left as it was: the old index keeps its text, and the folder holds exactly two
// entries, the program and the old index.
TEST(EndToEnd, AFolderTheUserCannotListIsReportedAndTheOldIndexIsKept) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
  chmod(folder.path().c_str(), 0333);  // enter and write, but not list
  const RunResult result = RunProgram(program, {}, TestEnvironment(), "/", true);
  ExpectReport(result, "EOSError",
               "Cannot list folder \"" + folder.path() + "/\". Permission denied.");
  // Read permission is given back so that the entries can be counted below.
  chmod(folder.path().c_str(), 0755);
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), "old index");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

// A folder inside `base` whose path is `length` bytes long, made of names of at most 200
// bytes; made with all the folders it is in.
std::string FolderOfPathLength(const TempFolder& base, std::size_t length) {
  std::string path = base.path();
  while (path.size() < length) {
    // A separator and a name of one byte at least: never leave one byte alone.
    const std::size_t rest = length - path.size();
    // Each step adds a slash and a name. With at most 201 bytes left, the last name fills the rest
    // exactly. With 202 left, a 200-byte name would strand one byte, so the step takes 100 and
    // leaves 101. From a 20-byte base to 970 bytes, the steps are four names of 200 bytes and then
    // one of 145.
    const std::size_t name = rest <= 201 ? rest - 1 : rest == 202 ? 100 : 200;
    path.append(1, '/').append(name, 'e');
  }
  return MakeFolder(path);
}

// At each of three lengths, up to 3,900 bytes, the report must quote the folder's path whole,
// followed by the reason the system gave.
TEST(EndToEnd, AReportNamesALongPathWholeAndGivesItsReason) {
  for (const std::size_t length : {std::size_t{970}, std::size_t{2400}, std::size_t{3900}}) {
    SCOPED_TRACE(length);
    TempFolder base;
    const std::string folder = FolderOfPathLength(base, length);
    // The rest of the case relies on the exact length, so a path of the wrong length stops the
    // case here.
    ASSERT_EQ(folder.size(), length);
    const std::string program = InstallProgram(folder);
    MakeFolder(folder + "/pageindex.html");
    const RunResult result = RunProgram(program, {}, TestEnvironment(), "/");
    ExpectReport(result, "EFCreateError",
                 "Cannot create file \"" + folder + "/pageindex.html\". Is a directory.");
  }
}

// The folder path is 4,084 bytes, so the program's path is exactly 4,094, just under Linux's
// 4,096-byte limit, which counts the closing NUL. The index's path is 4,099 bytes, past that
// limit, so the program cannot reach its index by the full path.
TEST(EndToEnd, AProgramWhosePathNearlyFillsTheSystemsLimitWritesItsIndex) {
  TempFolder base;
  const std::string folder = FolderOfPathLength(base, 4094 - std::strlen("/pageindex"));
  const std::string program = InstallProgram(folder);
  ASSERT_EQ(program.size(), 4094u);
  WriteDocument(folder + "/a.html", "a", kMarch2009);
  const RunResult result = RunProgram(program, {}, TestEnvironment(), "/");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // The index's own path passes the limit: it is read from inside its folder.
  EXPECT_EQ(RunShell("cat pageindex.html", folder).out, Line("05/03/2009", "a.html"));
  EXPECT_EQ(Temporaries(folder), 0);
}

TEST(EndToEnd, AProgramPastTheSystemsPathLimitIsReportedByTheNameItWasStartedBy) {
#ifdef PAGEINDEX_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime warns on standard error that it cannot read the "
                  "program's path";
#endif
  TempFolder base;
  // At 4,000 + 11 = 4,011 bytes, the program's first path is under the limit, so InstallProgram
  // can still place it.
  const std::string folder = FolderOfPathLength(base, 4000);
  InstallProgram(folder, "site-index");
  // One folder deeper, reached from the one above: its path passes 4,096 bytes, and the
  // system can tell the program its own path no more.
  const std::string deeper(200, 'f');
  // Every shell command works relative to `folder`, so none needs a path past the limit. After the
  // move, the program's full path is 4,000 + 1 + 200 + 11 = 4,212 bytes, and the program is
  // started as ./site-index.
  const RunResult result = RunShell(
      "mkdir " + deeper + " && mv site-index " + deeper + "/ && cd " + deeper + " && ./site-index",
      folder);
  ExpectReport(result, "EOSError", "Cannot find the program's own path. File name too long.",
               "site-index");
}

// Dates clamp at both ends of the range. The symbolic link is listed with its target's date, 9
// March, but the dangling link, the pipe and the folder sub.html are left out. UPPER.HTML shows
// that an uppercase extension counts. target.txt, .hidden.html, short.htm and backup.html.bak are
// not listed.
TEST(EndToEnd, ListsTheDocumentsOfAMixedFolderExactly) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "old.html", "x", 315532800);      // 1980-01-01 00:00:00
  WriteDocument(folder / "ancient.html", "x", 86400);      // 1970: clamped to 1980
  WriteDocument(folder / "future.html", "x", 7258118400);  // 2200: clamped to 2107
  WriteDocument(folder / "UPPER.HTML", "x", kMarch2009);
  WriteDocument(folder / "with blank.html", "x", kMarch2009 + 86400);
  WriteDocument(folder / "caf\xC3\xA9.html", "x", kMarch2009 + 2 * 86400);
  WriteDocument(folder / "readonly.html", "x", kMarch2009 + 3 * 86400);
  chmod((folder / "readonly.html").c_str(), 0444);
  WriteDocument(folder / ".hidden.html", "x", kMarch2009);
  WriteDocument(folder / "short.htm", "x", kMarch2009);
  WriteDocument(folder / "backup.html.bak", "x", kMarch2009);
  WriteDocument(folder / "target.txt", "x", kMarch2009 + 4 * 86400);
  mkdir((folder / "sub.html").c_str(), 0755);
  mkfifo((folder / "pipe.html").c_str(), 0644);
  // A relative link target is resolved from the folder the link lies in, so this link names the
  // target.txt beside it.
  symlink("target.txt", (folder / "link.html").c_str());
  symlink("missing.txt", (folder / "dangling.html").c_str());

  const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            Line("31/12/2107", "future.html") + Line("09/03/2009", "link.html") +
                Line("08/03/2009", "readonly.html") +
                Line("07/03/2009", "caf%C3%A9.html", "caf&#233;.html") +
                Line("06/03/2009", "with blank.html") + Line("05/03/2009", "UPPER.HTML") +
                Line("01/01/1980", "old.html") + Line("01/01/1980", "ancient.html"));
}

TEST(EndToEnd, EveryNameIsWrittenInAsciiAsTheLocaleReadsIt) {
  // The target keeps the name's bytes; the text shows the characters that the
  // locale's character set reads in them (UTF-8 in the C locale).
  struct Case {
    std::string name;
    // The target percent-encodes the colon, hash and question mark, which in an href would begin a
    // scheme, fragment or query. It also encodes the bar, the newline, every byte from 0x80 up and
    // blanks at the start of a name, while blanks further in stay as they are.
    std::string target;
    // Under UTF-8, each character beyond ASCII becomes one decimal reference, and each byte that
    // does not decode becomes &#65533;, as the lone 0xE9 bytes do.
    std::string text_utf8;
    // Under ISO-8859-1 every byte is a character of its own, so each byte from 0x80 up gets its
    // own reference, even in names that are valid UTF-8.
    std::string text_latin1;
  };
  const Case cases[] = {
      {"plain.html", "plain.html", "plain.html", "plain.html"},
      {"<img src=x onerror=alert(1)>.html", "&lt;img src=x onerror=alert(1)&gt;.html",
       "&lt;img src=x onerror=alert(1)&gt;.html", "&lt;img src=x onerror=alert(1)&gt;.html"},
      {"javascript:alert(1)#?.html", "javascript%3Aalert(1)%23%3F.html",
       "javascript:alert(1)#?.html", "javascript:alert(1)#?.html"},
      {"new\nline.html", "new%0Aline.html", "new&#10;line.html", "new&#10;line.html"},
      {"a|b.html", "a%7Cb.html", "a|b.html", "a|b.html"},
      {" leading.html", "%20leading.html", " leading.html", " leading.html"},
      {"  in  side.html", "%20%20in  side.html", "  in  side.html", "  in  side.html"},
      {"\xC3\xA9t\xC3\xA9.html", "%C3%A9t%C3%A9.html", "&#233;t&#233;.html",
       "&#195;&#169;t&#195;&#169;.html"},
      {"\xE9t\xE9.html", "%E9t%E9.html", "&#65533;t&#65533;.html", "&#233;t&#233;.html"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.html", "%E6%97%A5%E6%9C%AC.html", "&#26085;&#26412;.html",
       "&#230;&#151;&#165;&#230;&#156;&#172;.html"},
      {"\xF0\x9F\x98\x80.html", "%F0%9F%98%80.html", "&#128512;.html",
       "&#240;&#159;&#152;&#128;.html"},
  };
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Each case is a minute older than the one before, so the index lists the cases in the same
    // order as the expected text built below.
    WriteDocument(folder / cases[i].name, "x", kMarch2009 - static_cast<std::time_t>(i) * 60);
  }
  const std::pair<const char*, const char*> locales[] = {{"C", "05/03/2009"},
                                                         {"C.UTF-8", "05/03/2009"},
                                                         {"en_US.UTF-8", "05/03/2009"},
                                                         {"de_DE.ISO-8859-1", "05.03.2009"}};
  for (const auto& [locale, date] : locales) {
    const bool latin1 = std::string_view(locale).ends_with("ISO-8859-1");
    std::string expected;
    for (const Case& c : cases)
      expected += Line(date, c.target, latin1 ? c.text_latin1 : c.text_utf8);
    // All locales run on the same folder, and each run replaces the index the previous run left.
    ASSERT_EQ(RunProgram(program, {}, TestEnvironment(locale), folder.path()).exit_status, 0);
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), expected) << locale;
  }
}

// 1236295800 is 23:30 UTC on 5 March 2009. In the POSIX zone string, CET is one hour ahead of UTC
// in early March, before summer time starts, which gives 00:30 on the 6th. EST5 is five hours
// behind, which gives 18:30 on the 5th.
TEST(EndToEnd, TheTimeZoneDecidesTheDate) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "late.html", "x", 1236295800);  // 2009-03-05 23:30:00 UTC
  const std::pair<const char*, const char*> cases[] = {
      {"UTC0", "05/03/2009"}, {"CET-1CEST,M3.5.0,M10.5.0/3", "06/03/2009"}, {"EST5", "05/03/2009"}};
  for (const auto& [zone, date] : cases) {
    ASSERT_EQ(RunProgram(program, {}, TestEnvironment("C.UTF-8", zone), folder.path()).exit_status,
              0);
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line(date, "late.html")) << zone;
  }
}

TEST(EndToEnd, NewestFirstByTheMomentOfChangeWhenTheClocksGoBack) {
  struct Document {
    const char* name;
    std::int64_t time;
  };
  struct Case {
    const char* zone;
    std::vector<Document> documents;
    std::string index;
  };
  // Berlin moves from UTC+2 to UTC+1 at 01:00 UTC on 26 October 2025, so 00:30 UTC reads 02:30 on
  // the clock, while 01:10 UTC reads 02:10.
  const Case cases[] = {
      // 02:30 summer time, then 02:10 and 02:40 winter time.
      {"Europe/Berlin",
       {{"a.html", UtcTime(2025, 10, 26, 0, 30)},
        {"b.html", UtcTime(2025, 10, 26, 1, 10)},
        {"c.html", UtcTime(2025, 10, 26, 1, 40)}},
       Line("26/10/2025", "c.html") + Line("26/10/2025", "b.html") + Line("26/10/2025", "a.html")},
      // An hour apart, both 02:30:10 on the clock; the older has the greater name.
      {"Europe/Berlin",
       {{"b.html", UtcTime(2025, 10, 26, 0, 30, 10)}, {"a.html", UtcTime(2025, 10, 26, 1, 30, 10)}},
       Line("26/10/2025", "a.html") + Line("26/10/2025", "b.html")},
      // 01:30 daylight time, then 01:10 standard time.
      {"America/New_York",
       {{"old.html", UtcTime(2025, 11, 2, 5, 30)}, {"new.html", UtcTime(2025, 11, 2, 6, 10)}},
       Line("02/11/2025", "new.html") + Line("02/11/2025", "old.html")},
      // Back by half an hour: 01:50, then 01:35.
      {"Australia/Lord_Howe",
       {{"old.html", UtcTime(2025, 4, 5, 14, 50)}, {"new.html", UtcTime(2025, 4, 5, 15, 5)}},
       Line("06/04/2025", "new.html") + Line("06/04/2025", "old.html")},
      // Back for good in 2014: 01:50, then 01:20.
      {"Europe/Moscow",
       {{"old.html", UtcTime(2014, 10, 25, 21, 50)}, {"new.html", UtcTime(2014, 10, 25, 22, 20)}},
       Line("26/10/2014", "new.html") + Line("26/10/2014", "old.html")},
  };
  // Ordering by clock readings would fail these cases: in the second case both documents read
  // 02:30:10. Ordering by the moment of change puts a.html, changed an hour later, first.
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string program = InstallProgram(folder);
    for (const Document& document : c.documents)
      WriteDocument(folder / document.name, "x", document.time);
    const RunResult result =
        RunProgram(program, {}, TestEnvironment("C.UTF-8", c.zone), folder.path());
    EXPECT_EQ(result.exit_status, 0) << c.zone << ": " << result.err;
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), c.index) << c.zone;
  }
}

// All four names share one time, so their order comes from the locale's collation: German places ä
// last, while Swedish and the Japanese locale place it first. Under xx_NOSEP the separator is
// empty. Under ISO-8859-1, both the separator byte and each byte of the UTF-8 name become Latin-1
// references.
TEST(EndToEnd, TheLocaleDecidesSeparatorAndOrder) {
  const std::string kUmlaut = "%C3%A4.html";
  const std::string kUmlautText = "&#228;.html";
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  for (const char* name : {"z.html", "\xC3\xA4.html", "b.html", "B.html"}) {
    WriteDocument(folder / name, "x", kMarch2009);
  }
  const std::pair<const char*, std::string> cases[] = {
      {"de_DE.UTF-8", Line("05.03.2009", "z.html") + Line("05.03.2009", "b.html") +
                          Line("05.03.2009", "B.html") + Line("05.03.2009", kUmlaut, kUmlautText)},
      {"sv_SE.UTF-8", Line("05-03-2009", kUmlaut, kUmlautText) + Line("05-03-2009", "z.html") +
                          Line("05-03-2009", "b.html") + Line("05-03-2009", "B.html")},
      {"ja_JP.UTF-8", Line("05/03/2009", kUmlaut, kUmlautText) + Line("05/03/2009", "z.html") +
                          Line("05/03/2009", "b.html") + Line("05/03/2009", "B.html")},
      {"xx_NOSEP.UTF-8", Line("05032009", "z.html") + Line("05032009", "b.html") +
                             Line("05032009", "B.html") + Line("05032009", kUmlaut, kUmlautText)},
      // A separator beyond ASCII, in a Latin-1 locale.
      {"xx_MIDDOT.ISO-8859-1", Line("05&#183;03&#183;2009", "z.html") +
                                   Line("05&#183;03&#183;2009", "b.html") +
                                   Line("05&#183;03&#183;2009", "B.html") +
                                   Line("05&#183;03&#183;2009", kUmlaut, "&#195;&#164;.html")},
  };
  for (const auto& [locale, expected] : cases) {
    ASSERT_EQ(RunProgram(program, {}, TestEnvironment(locale), folder.path()).exit_status, 0);
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), expected) << locale;
  }
}

TEST(EndToEnd, NamesThatAreNoTextInTheLocaleAreListedInByteOrder) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  for (const char* name : {"a\xFE.html", "a\xFF.html", "a\xC3.html", "a.html"}) {
    WriteDocument(folder / name, "x", kMarch2009);
  }
  for (const char* locale : {"C", "en_US.UTF-8", "ja_JP.UTF-8"}) {
    ASSERT_EQ(RunProgram(program, {}, TestEnvironment(locale), folder.path()).exit_status, 0);
    const std::string index = ReadWholeFile(folder / "pageindex.html");
    for (const char* target : {"a%FE.html", "a%FF.html", "a%C3.html"}) {
      EXPECT_NE(index.find(Line("05/03/2009", target, "a&#65533;.html")), std::string::npos)
          << locale << " " << target;
    }
    EXPECT_NE(index.find(Line("05/03/2009", "a.html")), std::string::npos) << locale;
    EXPECT_LT(index.find("a%FF.html"), index.find("a%FE.html")) << locale;
  }
}

// Each document is two seconds newer than the one before, so building the expected text from the
// highest i down gives newest first. Because no two times are equal, collation never decides.
TEST(EndToEnd, AFewThousandDocumentsGiveExactlyTheExpectedIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  std::string expected;
  constexpr int kCount = 3000;
  for (int i = kCount - 1; i >= 0; --i) {
    const std::string name = "doc" + std::to_string(i) + ".html";
    WriteDocument(folder / name, "x", kMarch2009 + i * 2);
    expected += Line("05/03/2009", name);
  }
  const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), expected);
}

// Each name is 245 + 5 + 5 = 255 bytes, the longest single name Linux allows. With one date for
// all, collation alone decides the order, and the greatest number, 13999, must come first.
TEST(EndToEnd, LongNamesOfOneTimeAreOrderedInMemoryNearTheIndexSize) {
  // Names that share all but their last bytes make the longest collation keys, and
  // all of them must be ordered by those keys at once.
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  constexpr int kCount = 4000;
  const std::string stem(245, 'k');
  for (int i = 0; i < kCount; ++i) {
    WriteDocument(folder / (stem + std::to_string(10000 + i) + ".html"), "", kMarch2009);
  }
  const RunResult result = RunProgram(program, {}, TestEnvironment("en_US.UTF-8"), folder.path());
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string index = ReadWholeFile(folder / "pageindex.html");
  const std::string first = Line("05/03/2009", stem + "13999.html");
  EXPECT_EQ(index.substr(0, first.size()), first);
  // Every name has the same length and all share one date, so each line is as long as the first
  // and the size must equal exactly 4000 of them.
  EXPECT_EQ(index.size(), kCount * first.size());
#ifndef PAGEINDEX_SANITIZED
  // Under the sanitizers their own shadow memory and quarantine would be counted too.
  const long index_kib = static_cast<long>(index.size() / 1024);
  // The run's peak memory may not pass twice the index's size plus a fixed allowance of 16 MiB.
  EXPECT_LE(result.peak_kib, 2 * index_kib + 16 * 1024) << "index " << index_kib << " KiB";
#endif
}

}  // namespace
