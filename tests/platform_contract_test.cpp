// The promises of the seam, each sentence of each contract with its case, against the
// system the program is built for: Linux natively, Windows under Wine. The runner,
// tests/platform_contract_run, prepares a folder of what an index path may meet with
// real tools, and runs these tests as root and as another user.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "error_codes.h"
#include "folder_listing.h"
#include "platform/platform.h"
#include "platform/temporary_tag.h"
#include "test_folder.h"

namespace {

// The folder the runner prepared: `closed/` takes no new file from the user who runs the
// tests, but holds an index of the user's own and what else may stand at an index path;
// `open/` is the user's, and holds what the links in `closed/` lead to.
std::string Fixture(const std::string& name) {
  const char* fixture = std::getenv("PAGEINDEX_CONTRACT_FIXTURE");
  if (fixture == nullptr) {
    ADD_FAILURE() << "no fixture: run through tests/platform_contract_run";
    return {};
  }
  return HostPath(std::string(fixture) + "/" + name);
}

TEST(FileSystemContract, OpenFolderDeliversTheEntriesOfItsEndingAndTheNamesOfItsStart) {
  TempFolder folder;
  for (const char* name : {"plain.html", "UPPER.HTML", "Mixed.Html", "x.htm", "x.html.bak",
                           ".pageindex.html.tmp.000000000000", "\xD0\x94\xD0\xBE\xD0\xBC.html"}) {
    WriteDocument(folder / name, "x", kMarch2009);
  }
  WriteHiddenDocument(folder, "hidden.html", kMarch2009);
  MakeFolder(folder / "sub.html");
  struct Case {
    const char* also_starting;
    std::map<std::string, std::string> kinds;
  };
  const std::map<std::string, std::string> documents = {
      {"plain.html", "file"},
      {"UPPER.HTML", "file"},
      {"Mixed.Html", "file"},
      {"\xD0\x94\xD0\xBE\xD0\xBC.html", "file"},  // Дом, in UTF-8
      {HiddenName("hidden.html"), "hidden file"},
      {"sub.html", "folder"},
  };
  std::map<std::string, std::string> with_temporary = documents;
  with_temporary[".pageindex.html.tmp.000000000000"] = "unexamined";
  const Case cases[] = {{"", documents}, {".pageindex.html.tmp.", with_temporary}};
  for (const Case& c : cases) {
    std::map<std::string, std::string> kinds;
    for (const auto& [name, entry] : ListAll(folder.path() + Separator(), ".html", c.also_starting))
      kinds[name] = KindOf(entry);
    EXPECT_EQ(kinds, c.kinds) << "also starting: " << c.also_starting;
  }
  const std::map<std::string, FolderEntry> entries = ListAll(folder.path() + Separator(), ".html");
  EXPECT_EQ(entries.at("plain.html").time, entries.at("UPPER.HTML").time);
  EXPECT_NE(entries.at("plain.html").time, 0u);
}

TEST(FileSystemContract, OpenFolderGivesTheInstantOfEachLastChangeInTwoSecondSteps) {
  struct Case {
    const char* name;
    std::int64_t time;
    std::int64_t instant;
  };
  const Case cases[] = {
      {"even.html", kMarch2009, kMarch2009},
      {"odd.html", kMarch2009 + 1, kMarch2009},
      {"1975.html", UtcTime(1975, 6, 1, 12, 0, 1), UtcTime(1975, 6, 1, 12)},
      {"2200.html", UtcTime(2200, 1, 1, 0, 0, 3), UtcTime(2200, 1, 1, 0, 0, 2)},
      // An hour apart, which the local clock of a zone whose clocks went back in
      // between shows alike.
      {"summer.html", UtcTime(2025, 10, 26, 0, 30, 10), UtcTime(2025, 10, 26, 0, 30, 10)},
      {"winter.html", UtcTime(2025, 10, 26, 1, 30, 10), UtcTime(2025, 10, 26, 1, 30, 10)},
  };
  TempFolder folder;
  for (const Case& c : cases) WriteDocument(folder / c.name, "x", c.time);
  const std::map<std::string, FolderEntry> entries = ListAll(folder.path() + Separator(), ".html");
  for (const Case& c : cases) EXPECT_EQ(entries.at(c.name).instant.seconds, c.instant) << c.name;
}

TEST(FileSystemContract, OpenFolderOfNothingEndsAtOnceAndOfNoFolderIsAnError) {
  TempFolder folder;
  WriteDocument(folder / "a.html", "x", kMarch2009);
  EXPECT_TRUE(ListAll(folder.path() + Separator(), ".none").empty());
  const auto missing = SystemPlatform().files.OpenFolder(
      folder.path() + Separator() + "missing" + Separator(), ".html", "");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().Text().empty());
}

// What may stand at an index path in a folder that takes no new file, and what the
// in-place rewrite makes of it: only the user's own index, with one name and reached
// through no link, is cut; everything else is refused and stays as it was.
TEST(FileSystemContract, CreateIndexFileCutsOnlyTheUsersOwnIndexWithOneNameAndNoLink) {
  struct Case {
    const char* what;
    const char* path;      // in the fixture
    const char* affected;  // the file that must keep its bytes when refused
    const char* bytes;
  };
  const Case refused[] = {
      {"a symbolic link to another file", "closed/link.html", "open/target.html", "target"},
      {"a file with a second name", "closed/second.html", "open/first-name.html", "linked"},
      {"another user's file", "closed/others.html", "closed/others.html", "others"},
      {"a folder", "closed/folder.html", nullptr, nullptr},
      {"a link that leads nowhere", "closed/dangling.html", nullptr, nullptr},
  };
  FileSystem& files = SystemPlatform().files;
  for (const Case& c : refused) {
    const SystemResult<FileHandle> created = files.CreateIndexFile(Fixture(c.path));
    EXPECT_FALSE(created.ok()) << c.what;
    if (!created.ok()) {
      EXPECT_FALSE(created.error().Text().empty()) << c.what;
    }
    if (c.affected != nullptr) {
      EXPECT_EQ(ReadWholeFile(Fixture(c.affected)), c.bytes) << c.what;
    }
  }
  EXPECT_FALSE(Exists(Fixture("closed/missing.html"))) << "made where a link led nowhere";

  const std::string index = Fixture("closed/index.html");
  SystemResult<FileHandle> own = files.CreateIndexFile(index);
  ASSERT_TRUE(own.ok()) << own.error().Text();
  // Shorter than the old bytes, which must be gone.
  EXPECT_TRUE(files.WriteToFile(own.value(), "new", 3).ok());
  EXPECT_TRUE(own.value().Close().ok());
  EXPECT_EQ(ReadWholeFile(index), "new");
}

// The same as the program meets it: in a folder that takes no new file, the program
// rewrites its own index in place, and refuses an index that is a link or has a second
// name, leaving the other file as it was.
TEST(FileSystemContract, OnlyTheUsersOwnIndexIsRewrittenInPlace) {
  struct Case {
    const char* run;
    int exit_status;
    const char* other;  // the file that must keep its bytes
    const char* bytes;
  };
  const Case cases[] = {
      {"own", 0, nullptr, nullptr},
      {"link", 1, "open/run-target.html", "run target"},
      {"second", 1, "open/run-first-name.html", "run linked"},
  };
  for (const Case& c : cases) {
    const std::string folder = Fixture(std::string("runs/") + c.run);
    const RunResult result =
        RunProgram(folder + Separator() + ProgramName(), {}, TestEnvironment(), folder);
    EXPECT_EQ(result.exit_status, c.exit_status) << c.run << ": " << result.err;
    if (c.other != nullptr) {
      EXPECT_NE(result.err.find("EFCreateError"), std::string::npos) << c.run << ": " << result.err;
      EXPECT_EQ(ReadWholeFile(Fixture(c.other)), c.bytes) << c.run;
    } else {
      EXPECT_EQ(ReadWholeFile(folder + Separator() + "pageindex.html"),
                Line(Date("05", "03", "2009"), "a.html"));
    }
  }
}

// A symbolic link that the system itself makes: on Windows a reparse point, which the
// open sees as itself. Wine makes none (the host's links, which it shows as the files they
// lead to, are the fixture's cases): there the test is skipped and says so.
TEST(FileSystemContract, CreateIndexFileRefusesASymbolicLinkOfTheSystemsOwnMaking) {
  TempFolder folder;
  WriteDocument(folder / "target.html", "target", kMarch2009);
  const std::string cannot = MakeSymbolicLink(folder / "target.html", folder / "index.html");
  if (!cannot.empty()) GTEST_SKIP() << cannot;
  EXPECT_FALSE(SystemPlatform().files.CreateIndexFile(folder / "index.html").ok());
  EXPECT_EQ(ReadWholeFile(folder / "target.html"), "target");
}

TEST(FileSystemContract, CreateIndexFileMakesAMissingFile) {
  TempFolder folder;
  FileSystem& files = SystemPlatform().files;
  SystemResult<FileHandle> created = files.CreateIndexFile(folder / "index.html");
  ASSERT_TRUE(created.ok()) << created.error().Text();
  EXPECT_TRUE(files.WriteToFile(created.value(), "abc", 3).ok());
  EXPECT_TRUE(files.SyncFile(created.value()).ok());
  EXPECT_TRUE(created.value().Close().ok());
  EXPECT_EQ(ReadWholeFile(folder / "index.html"), "abc");
}

TEST(FileSystemContract, CreateTemporaryFileTellsAFolderClosedToNewFilesFromAFailure) {
  FileSystem& files = SystemPlatform().files;
  const SystemResult<NewTemporaryFile> closed =
      files.CreateTemporaryFile(Fixture("closed/.index.html.tmp."), Fixture("closed/index.html"));
  ASSERT_TRUE(closed.ok()) << closed.error().Text();
  EXPECT_TRUE(std::holds_alternative<ClosedFolder>(closed.value()));

  TempFolder folder;
  const std::string missing_folder = folder.path() + Separator() + "missing" + Separator();
  const SystemResult<NewTemporaryFile> missing =
      files.CreateTemporaryFile(missing_folder + ".index.html.tmp.", missing_folder + "index.html");
  ASSERT_FALSE(missing.ok()) << "a missing folder is no folder closed to new files";
  EXPECT_FALSE(missing.error().Text().empty());
}

TEST(FileSystemContract, TemporaryFilesAreNewEachTimeAndKeptWhileOpen) {
  TempFolder folder;
  FileSystem& files = SystemPlatform().files;
  const std::string prefix = folder / ".index.html.tmp.";
  SystemResult<NewTemporaryFile> first = files.CreateTemporaryFile(prefix, folder / "index.html");
  SystemResult<NewTemporaryFile> second = files.CreateTemporaryFile(prefix, folder / "index.html");
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(std::holds_alternative<TemporaryFile>(first.value()));
  ASSERT_TRUE(std::holds_alternative<TemporaryFile>(second.value()));
  TemporaryFile& open = std::get<TemporaryFile>(first.value());
  TemporaryFile& closed = std::get<TemporaryFile>(second.value());
  EXPECT_NE(open.path, closed.path);
  for (const std::string* path : {&open.path, &closed.path}) {
    ASSERT_EQ(path->size(), prefix.size() + kTemporaryTagLength) << *path;
    EXPECT_TRUE(IsTemporaryTag(std::string_view(*path).substr(prefix.size()))) << *path;
  }
  EXPECT_TRUE(closed.file.Close().ok());
  files.RemoveLeftover(open.path);
  files.RemoveLeftover(closed.path);
  EXPECT_TRUE(Exists(open.path)) << "removed while a run has it open";
  EXPECT_FALSE(Exists(closed.path)) << "a leftover stays";
  // No regular file: no leftover.
  MakeFolder(folder / ".index.html.tmp.folder000000");
  files.RemoveLeftover(folder / ".index.html.tmp.folder000000");
  EXPECT_TRUE(Exists(folder / ".index.html.tmp.folder000000"));
}

// The replace of an index: prepared against what stands at the path, put in place in one
// step, made to last.
TEST(FileSystemContract, ATemporaryFileReplacesTheUsersOwnIndexOrWhatIsNoIndex) {
  TempFolder folder;
  FileSystem& files = SystemPlatform().files;
  WriteDocument(folder / "index.html", "old", kMarch2009);
  SystemResult<NewTemporaryFile> created =
      files.CreateTemporaryFile(folder / ".index.html.tmp.", folder / "index.html");
  ASSERT_TRUE(created.ok() && std::holds_alternative<TemporaryFile>(created.value()));
  TemporaryFile& temporary = std::get<TemporaryFile>(created.value());
  EXPECT_TRUE(files.WriteToFile(temporary.file, "new", 3).ok());

  struct Case {
    const char* what;
    std::string path;
    bool refused;
  };
  const Case cases[] = {
      {"the user's own index", folder / "index.html", false},
      {"nothing", folder / "missing.html", false},
      {"a second name of the user's own file", Fixture("closed/second.html"), false},
      {"a folder", Fixture("closed/folder.html"), true},
      {"a symbolic link", Fixture("closed/link.html"), true},
      {"another user's file", Fixture("closed/others.html"), true},
  };
  for (const Case& c : cases) {
    const SystemResult<void> prepared = files.PrepareReplacement(c.path, temporary.file);
    EXPECT_EQ(!prepared.ok(), c.refused) << c.what << ": " << prepared.error().Text();
  }
  EXPECT_EQ(ErrorCode(files.PrepareReplacement(folder / "index.html", temporary.file)), 0);
  EXPECT_TRUE(files.SyncFile(temporary.file).ok());
  // A failed replace leaves the path as it was.
  MakeFolder(folder / "folder.html");
  EXPECT_FALSE(files.ReplaceFile(temporary.path, folder / "folder.html").ok());
  EXPECT_TRUE(Exists(temporary.path));
  EXPECT_TRUE(files.ReplaceFile(temporary.path, folder / "index.html").ok());
  EXPECT_TRUE(files.SyncReplacement(folder / "index.html").ok());
  EXPECT_TRUE(temporary.file.Close().ok());
  EXPECT_EQ(ReadWholeFile(folder / "index.html"), "new");
  EXPECT_FALSE(Exists(temporary.path));
  files.RemoveFile(folder / "index.html");
  EXPECT_FALSE(Exists(folder / "index.html"));
}

TEST(FileSystemContract, ExistsFindsAnEntryOfAnyKind) {
  TempFolder folder;
  WriteDocument(folder / "file.html", "x", kMarch2009);
  MakeFolder(folder / "folder.html");
  const std::pair<std::string, bool> cases[] = {
      {folder / "file.html", true},
      {folder / "folder.html", true},
      {Fixture("closed/link.html"), true},
      {folder / "missing.html", false},
  };
  for (const auto& [path, exists] : cases) {
    EXPECT_EQ(SystemPlatform().files.Exists(path), exists) << path;
  }
}

TEST(LocaleContract, CollationKeysIgnoreCaseAndReadNamesAsUtf8) {
  Locale& locale = SystemPlatform().locale;
  EXPECT_EQ(locale.CollationKey("ReadMe.HTML"), locale.CollationKey("readme.html"));
  EXPECT_LT(locale.CollationKey("a.html"), locale.CollationKey("B.html"));
  EXPECT_LT(locale.CollationKey("19800101000000"), locale.CollationKey("20090305070402"));
  struct Case {
    std::string bytes;
    char32_t code_point;
    std::size_t length;
  };
  const Case cases[] = {
      {"a.html", U'a', 1},
      {std::string("\0x", 2), 0, 1},
      {"\xC3\xA9t\xC3\xA9", 0xE9, 2},
      {"\xE6\x97\xA5", 0x65E5, 3},
      {"\xE8\xA1\xA8\xE7\xB4\x99", 0x8868, 3},
      {"\xF0\x9F\x98\x80.html", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xE9t\xE9", kNoCharacter, 1},         // Latin-1, not UTF-8
      {"\x80", kNoCharacter, 1},              // a continuation byte first
      {"\xC3", kNoCharacter, 1},              // cut short
      {"\xE6\x97", kNoCharacter, 1},          // cut short
      {"\xE8\xA1x", kNoCharacter, 1},         // broken off
      {"\xC0\xAF", kNoCharacter, 1},          // overlong "/"
      {"\xE0\x80\xAF", kNoCharacter, 1},      // overlong "/"
      {"\xED\xA0\x80", kNoCharacter, 1},      // a surrogate half
      {"\xF4\x90\x80\x80", kNoCharacter, 1},  // past U+10FFFF
      {"\xFF", kNoCharacter, 1},
  };
  for (const Case& c : cases) {
    const NameCharacter character = locale.ReadNameCharacter(c.bytes);
    EXPECT_EQ(character.code_point, c.code_point) << c.bytes;
    EXPECT_EQ(character.length, c.length) << c.bytes;
  }
}

TEST(LocaleContract, TheDateSeparatorIsTheLocalesAfterStartUp) {
  const Platform platform = SystemPlatform();
  platform.process.StartUp();
  EXPECT_EQ(platform.locale.DateSeparatorSetting(), TestDateSeparator());
}

TEST(ProcessContract, NamesItsOwnFileAndCodeAndWritesReportsInTheConsolesCodePage) {
  Process& process = SystemPlatform().process;
  const SystemResult<std::string> path = process.ExecutablePath();
  ASSERT_TRUE(path.ok()) << path.error().Text();
  EXPECT_TRUE(Exists(path.value())) << path.value();
  const std::string name = "platform_contract_tests" + ProgramName().substr(9);
  EXPECT_TRUE(path.value().ends_with(Separator() + name)) << path.value();

  char module[64];
  std::uintptr_t offset = 0;
  process.DescribeCodeAddress(reinterpret_cast<const void*>(&Fixture), module, sizeof module,
                              offset);
  EXPECT_EQ(module, name);
  EXPECT_GT(offset, 0u);

  char report[] = "Exception EOSError in module x at 0.\r\nCannot list folder.\r\n";
  const std::size_t length = sizeof report - 1;
  EXPECT_EQ(process.ToConsoleCodePage(report, length), length) << "ASCII keeps its length";
  EXPECT_STREQ(report, "Exception EOSError in module x at 0.\r\nCannot list folder.\r\n");
}

// The runner's standard error is a file, never a console, and nobody types a key.
TEST(ProcessContract, ARunWithoutAConsoleWindowWaitsForNothing) {
  Process& process = SystemPlatform().process;
  EXPECT_FALSE(process.DescribeConsole().error_is_console);
  process.WaitForKey(0);
}

}  // namespace
