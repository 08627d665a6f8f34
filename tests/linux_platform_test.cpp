// The Linux platform layer against real folders, files and locales.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <map>
#include <variant>

#include "error_codes.h"
#include "fake_platform.h"
#include "folder_listing.h"
#include "listing.h"
#include "platform/platform.h"
#include "test_folder.h"
#include "test_shell.h"

namespace {

// Puts the test process under a locale built for the tests, and back to C after.
class ScopedLocale {
 public:
  // LOCPATH points setlocale at the locales built for the tests. active_ records whether setlocale
  // accepted the name, which each test asserts before relying on the locale.
  explicit ScopedLocale(const std::string& name) {
    setenv("LOCPATH", PAGEINDEX_LOCALE_DIR, 1);
    active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  // Restores C rather than the locale that was active before, so every test that follows starts
  // from C.
  ~ScopedLocale() { std::setlocale(LC_ALL, "C"); }
  bool active() const { return active_; }

 private:
  bool active_;
};

// Sets TZ for the test process, and puts it back after.
class ScopedTimeZone {
 public:
  // tzset makes the C library read the new TZ before local times are next computed.
  explicit ScopedTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // Resets to UTC0 whatever TZ held before the scope began.
    setenv("TZ", "UTC0", 1);
    tzset();
  }
};

// Matching on .html ignores case, while .htm, .html.bak and a bare html are left out. A leading
// dot makes a hidden file. A symlink takes the kind of its target, and a link whose target is
// missing is not listed.
TEST(LinuxListing, KeepsNamesEndingInHtmlAndMarksWhatIsNoDocument) {
  TempFolder folder;
  for (const char* name :
       {"plain.html", "UPPER.HTML", "Mixed.Html", "with blank.html", "caf\xC3\xA9\xFF.html",
        ".hidden.html", "readonly.html", "x.htm", "x.html.bak", "html", "target.txt"}) {
    WriteDocument(folder / name, "x", kMarch2009);
  }
  // Read-only permissions do not keep a document out of the listing.
  chmod((folder / "readonly.html").c_str(), 0444);
  mkdir((folder / "dir.html").c_str(), 0755);
  mkfifo((folder / "fifo.html").c_str(), 0644);
  ASSERT_EQ(symlink("target.txt", (folder / "link.html").c_str()), 0);
  ASSERT_EQ(symlink("missing.txt", (folder / "dangling.html").c_str()), 0);
  ASSERT_EQ(symlink(".", (folder / "dirlink.html").c_str()), 0);

  const auto entries = ListAll(folder.path() + "/", ".html");
  std::map<std::string, std::string> kinds;
  for (const auto& [name, entry] : entries) kinds[name] = KindOf(entry);
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                       {"plain.html", "file"},
                       {"UPPER.HTML", "file"},
                       {"Mixed.Html", "file"},
                       {"with blank.html", "file"},
                       {"caf\xC3\xA9\xFF.html", "file"},
                       {".hidden.html", "hidden file"},
                       {"readonly.html", "file"},
                       {"dir.html", "folder"},
                       {"fifo.html", "other"},
                       {"link.html", "file"},
                       {"dirlink.html", "folder"},
                   }));
  EXPECT_EQ(entries.at("link.html").time, Packed(2009, 3, 5, 7, 4, 2));
}

// Packed times hold even seconds only, so an odd second is taken down. The CET rule string adds
// one hour in March and two in July, and EST5 takes five hours off.
TEST(LinuxListing, PacksTheLocalTimeOfTheTimeZone) {
  TempFolder folder;
  WriteDocument(folder / "odd.html", "x", kMarch2009 + 1);  // 07:04:03, taken down to :02
  WriteDocument(folder / "summer.html", "x", 1247000000);   // 2009-07-07 20:53:20 UTC
  struct Case {
    const char* zone;
    PackedFileTime odd;
    std::optional<PackedFileTime> summer;  // none: not checked
  };
  const Case cases[] = {
      {"UTC0", Packed(2009, 3, 5, 7, 4, 2), Packed(2009, 7, 7, 20, 53, 20)},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Packed(2009, 3, 5, 8, 4, 2), Packed(2009, 7, 7, 22, 53, 20)},
      {"EST5", Packed(2009, 3, 5, 2, 4, 2), std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    const auto entries = ListAll(folder.path() + "/", ".html");
    EXPECT_EQ(entries.at("odd.html").time, c.odd) << c.zone;
    if (c.summer) {
      EXPECT_EQ(entries.at("summer.html").time, *c.summer) << c.zone;
    }
  }
}

// Times outside the packed range are clamped, not rejected. The last second of 1979 lies below the
// range, while the last second of 2107 packs to the latest time, as 2200 does.
TEST(LinuxListing, ClampsTimesOutsideThePackedRange) {
  struct Case {
    const char* name;
    std::int64_t time;
    PackedFileTime packed;
  };
  const Case cases[] = {
      {"1970.html", 0, kEarliestPackedTime},
      {"1979.html", 315532799, kEarliestPackedTime},  // 1979-12-31 23:59:59
      {"2200.html", 7258118400, kLatestPackedTime},   // 2200-01-01
      {"2107.html", 4354819199, kLatestPackedTime},   // 2107-12-31 23:59:59
  };
  TempFolder folder;
  for (const Case& c : cases) WriteDocument(folder / c.name, "x", c.time);
  // Under UTC0 the calendar times in the case comments are the local times that get packed.
  ScopedTimeZone zone("UTC0");
  const auto entries = ListAll(folder.path() + "/", ".html");
  for (const Case& c : cases) EXPECT_EQ(entries.at(c.name).time, c.packed) << c.name;
}

TEST(LinuxListing, AMissingFolderCannotBeOpened) {
  // OpenFolder returns a result that carries the system error code when the folder cannot be
  // opened.
  const auto listing = SystemPlatform().files.OpenFolder("/nonexistent-folder/", ".html", "");
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().code, ENOENT);
}

// The separator is read from the locale's date format: ja_JP gives a multibyte string and xx_NOSEP
// gives an empty one.
TEST(LinuxLocale, DateSeparatorComesFromTheDateFormat) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"C", "/"},
      {"de_DE.UTF-8", "."},
      {"sv_SE.UTF-8", "-"},
      {"en_US.UTF-8", "/"},
      {"ja_JP.UTF-8", "\xE5\xB9\xB4"},
      {"xx_NOSEP.UTF-8", ""},
  };
  for (const auto& [name, expected] : cases) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.active()) << name;
    EXPECT_EQ(SystemPlatform().locale.DateSeparatorSetting(), expected) << name;
  }
}

// C and POSIX read names as UTF-8, like the UTF-8 locales, and a byte that starts no valid
// sequence gives kNoCharacter with length 1, so reading moves on one byte. Under ISO-8859-1 each
// byte is one character of its own value.
TEST(LinuxLocale, NamesAreReadInTheLocalesCharacterSetAndAsUtf8InTheCLocale) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    std::size_t length;
  };
  const std::vector<Case> utf8 = {
      {"a.html", U'a', 1},
      {"\xC3\xA9t\xC3\xA9", 0xE9, 2},
      {"\xE6\x97\xA5", 0x65E5, 3},
      {"\xF0\x9F\x98\x80.html", 0x1F600, 4},
      {"\xE9t\xE9", kNoCharacter, 1},
      {"\xE6\x97", kNoCharacter, 1},
      {"\xC0\xAF", kNoCharacter, 1},
      {"\x80", kNoCharacter, 1},
  };
  const std::vector<Case> latin1 = {
      {"a.html", U'a', 1},    {"\xC3\xA9t\xC3\xA9", 0xC3, 1},
      {"\xE9t\xE9", 0xE9, 1}, {"\x80", 0x80, 1},
      {"\xFF", 0xFF, 1},
  };
  const std::pair<const char*, const std::vector<Case>*> locales[] = {
      {"C", &utf8},
      {"POSIX", &utf8},
      {"C.UTF-8", &utf8},
      {"en_US.UTF-8", &utf8},
      {"de_DE.ISO-8859-1", &latin1}};
  for (const auto& [name, cases] : locales) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.active()) << name;
    for (const Case& c : *cases) {
      // Only the first character of the bytes is read, and length says how many bytes it took.
      const NameCharacter character = SystemPlatform().locale.ReadNameCharacter(c.bytes);
      EXPECT_EQ(character.code_point, c.code_point) << name << " " << c.bytes;
      EXPECT_EQ(character.length, c.length) << name << " " << c.bytes;
    }
  }
}

// Keys of names that differ only in case are equal in every locale; the umlaut pair is checked
// only outside C. The fourteen-digit timestamps rise in value, and their keys must sort the same
// way.
TEST(LinuxLocale, CollationIgnoresCaseAndOrdersDigitsByValue) {
  for (const char* name :
       {"C", "C.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8"}) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.active()) << name;
    Locale& platform = SystemPlatform().locale;
    EXPECT_EQ(platform.CollationKey("ReadMe.HTML"), platform.CollationKey("readme.html")) << name;
    if (std::string_view(name) != "C") {
      EXPECT_EQ(platform.CollationKey("\xC3\x84pfel"), platform.CollationKey("\xC3\xA4PFEL"))
          << name;
    }
    std::vector<std::string> keys;
    for (const char* digits : {"19800101000000", "20090305070402", "20090305070403",
                               "20091231235958", "21071231235958"}) {
      keys.push_back(platform.CollationKey(digits));
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << name;
    // Case is set aside before ordering, so a sorts below B even in C, where plain byte order
    // would put B first.
    EXPECT_LT(platform.CollationKey("a.html"), platform.CollationKey("B.html")) << name;
  }
}

// The same three names sort differently by language: German places the umlaut letter beside a,
// while Swedish places it after z.
TEST(LinuxLocale, CollationFollowsTheLanguage) {
  std::vector<std::string> names = {"z.html", "\xC3\xA4.html", "b.html"};  // ä
  // Each call sets its locale only for its own sort and leaves C behind on return.
  auto sorted_in = [&](const char* name) {
    ScopedLocale locale(name);
    EXPECT_TRUE(locale.active()) << name;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return SystemPlatform().locale.CollationKey(a) < SystemPlatform().locale.CollationKey(b);
    });
    return sorted;
  };
  EXPECT_EQ(sorted_in("de_DE.UTF-8"),
            (std::vector<std::string>{"\xC3\xA4.html", "b.html", "z.html"}));
  EXPECT_EQ(sorted_in("sv_SE.UTF-8"),
            (std::vector<std::string>{"b.html", "z.html", "\xC3\xA4.html"}));
}

// Names of letters and digits alone, on which glibc's wcscoll agrees with the order
// of its own wcsxfrm (checked by hand in each of these locales; on punctuated names
// the two part ways, and the keys follow the transform).
TEST(LinuxLocale, CollationKeysOrderLettersAndDigitsAsTheLocaleCompares) {
  const char* const names[] = {"a",
                               "B",
                               "b1",
                               "B2",
                               "10",
                               "9",
                               "1a",
                               "a1",
                               "abc",
                               "Abd",
                               "\xC3\xA4pfel",
                               "Apfel",
                               "zebra",
                               "\xC3\x98re",
                               "ore",
                               "stra\xC3\x9F"
                               "e",
                               "strasse",
                               "\xC3\xA5r",
                               "ar",
                               "Zz9"};
  // Every pair is compared both by collation keys and by wcscoll on lowercased wide text, and the
  // two three-way results must agree.
  for (const char* name : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8"}) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.active()) << name;
    auto lower_case = [](const char* text) {
      // mbstowcs with a null destination returns the length in wide characters, which sizes the
      // buffer for the real conversion.
      std::wstring wide(std::mbstowcs(nullptr, text, 0), L'\0');
      std::mbstowcs(wide.data(), text, wide.size());
      // Both sides are lowercased because the keys ignore case and wcscoll does not.
      for (wchar_t& c : wide) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
      return wide;
    };
    for (const char* a : names) {
      for (const char* b : names) {
        const auto by_keys =
            SystemPlatform().locale.CollationKey(a) <=> SystemPlatform().locale.CollationKey(b);
        const int by_locale = std::wcscoll(lower_case(a).c_str(), lower_case(b).c_str());
        EXPECT_EQ(by_keys, by_locale <=> 0) << name << ": " << a << " / " << b;
      }
    }
  }
}

// Here wcscoll puts "7/1l21" after "71l21" and wcsxfrm puts it before, in all three
// locales: the listing takes one order, the same whatever order the names are found in.
TEST(LinuxLocale, PunctuatedNamesTakeOneOrderWhateverTheirArrival) {
  // Every permutation of the three names goes through OrderedNames, and each must give the order
  // the keys give.
  for (const char* name : {"en_US.UTF-8", "de_DE.UTF-8", "sv_SE.UTF-8"}) {
    ScopedLocale locale(name);
    ASSERT_TRUE(locale.active()) << name;
    std::vector<std::string> names = {"2", "71l21", "7/1l21"};
    // next_permutation visits all orders only when it starts from the sorted one.
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::string>> orders;
    do {
      orders.push_back(OrderedNames(SystemPlatform().locale, names));
    } while (std::next_permutation(names.begin(), names.end()));
    for (const auto& order : orders) {
      EXPECT_EQ(order, (std::vector<std::string>{"2", "7/1l21", "71l21"})) << name;
    }
  }
}

// CreateIndexFile truncates an existing file when it opens it, before any write, and a folder path
// fails with EISDIR.
TEST(LinuxFiles, CreateTruncatesWritesAndReportsErrors) {
  TempFolder folder;
  FileSystem& platform = SystemPlatform().files;
  const std::string path = folder / "index.html";
  WriteDocument(path, "old contents that are longer", kMarch2009);
  SystemResult<FileHandle> file = platform.CreateIndexFile(path);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(ReadWholeFile(path), "");
  EXPECT_TRUE(platform.WriteToFile(file.value(), "new\r\n", 5).ok());
  EXPECT_TRUE(file.value().Close().ok());
  EXPECT_EQ(ReadWholeFile(path), "new\r\n");

  const SystemResult<FileHandle> folder_as_file = platform.CreateIndexFile(folder.path());
  ASSERT_FALSE(folder_as_file.ok());
  EXPECT_EQ(folder_as_file.error().code, EISDIR);
}

TEST(LinuxFiles, AnotherUsersIndexIsRefusedInTheSystemsWords) {
  if (RanAgainAsRoot()) return;  // the file is given to another user
  TempFolder folder;
  FileSystem& platform = SystemPlatform().files;
  const std::string others = folder / "others.html";
  WriteDocument(others, "x", kMarch2009);
  // With the file given to a different owner, PrepareReplacement refuses it, and the error's Text
  // is the system's message for the code.
  ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  SystemResult<NewTemporaryFile> next =
      platform.CreateTemporaryFile(folder / ".index.html.tmp.", folder / "index.html");
  ASSERT_TRUE(next.ok() && std::holds_alternative<TemporaryFile>(next.value()));
  const SystemResult<void> refused =
      platform.PrepareReplacement(others, std::get<TemporaryFile>(next.value()).file);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(), "Permission denied");
}

TEST(LinuxFiles, ATemporaryFileIsKeptWhileOpenThenReplacesTheIndexInOneStep) {
  TempFolder folder;
  FileSystem& platform = SystemPlatform().files;
  const std::string index = folder / "index.html";
  WriteDocument(index, "old", kMarch2009);
  SystemResult<NewTemporaryFile> created =
      platform.CreateTemporaryFile(folder / ".index.html.tmp.", folder / "index.html");
  ASSERT_TRUE(created.ok()) << created.error().code;
  ASSERT_TRUE(std::holds_alternative<TemporaryFile>(created.value()));
  const std::string temporary = std::get<TemporaryFile>(created.value()).path;
  FileHandle& file = std::get<TemporaryFile>(created.value()).file;
  // The temporary name is the prefix plus a tag of kTemporaryTagLength characters, and a second
  // create with the same prefix yields a different name.
  EXPECT_EQ(temporary.size(), (folder / ".index.html.tmp.").size() + kTemporaryTagLength);
  SystemResult<NewTemporaryFile> second =
      platform.CreateTemporaryFile(folder / ".index.html.tmp.", folder / "index.html");
  ASSERT_TRUE(second.ok() && std::holds_alternative<TemporaryFile>(second.value()));
  const std::string other = std::get<TemporaryFile>(second.value()).path;
  EXPECT_NE(other, temporary);
  EXPECT_TRUE(std::get<TemporaryFile>(second.value()).file.Close().ok());
  // Another run's clean-up leaves an open temporary file alone, not a closed one.
  platform.RemoveLeftover(temporary);
  platform.RemoveLeftover(other);
  EXPECT_TRUE(std::filesystem::exists(temporary));
  EXPECT_FALSE(std::filesystem::exists(other));

  EXPECT_TRUE(platform.WriteToFile(file, "new", 3).ok());
  // ErrorCode gives 0 for a result without error, so this checks that the prepare step succeeds.
  EXPECT_EQ(ErrorCode(platform.PrepareReplacement(index, file)), 0);
  EXPECT_TRUE(platform.SyncFile(file).ok());
  // The same order WriteIndexFile uses: write, prepare, sync, rename, sync the replacement, then
  // close.
  EXPECT_TRUE(platform.ReplaceFile(temporary, index).ok());
  EXPECT_TRUE(platform.SyncReplacement(index).ok());
  EXPECT_TRUE(file.Close().ok());
  EXPECT_EQ(ReadWholeFile(index), "new");
  // The rename moved the temporary file onto the index, so its name is gone even though the handle
  // is still open.
  EXPECT_FALSE(std::filesystem::exists(temporary));
  // The permissions of the old index, a plain new file.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat status = {};
  ASSERT_EQ(stat(index.c_str(), &status), 0);
  // The index ends with the mode of a plain new file under the current umask, 0666 with the masked
  // bits cleared.
  EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);

  // What the program refuses to replace, and a folder that takes no new file. A second
  // link to the index is replaced like the index.
  mkdir((folder / "dir.html").c_str(), 0755);
  symlink("index.html", (folder / "link.html").c_str());
  mkfifo((folder / "fifo.html").c_str(), 0644);
  link(index.c_str(), (folder / "second.html").c_str());
  SystemResult<NewTemporaryFile> next =
      platform.CreateTemporaryFile(folder / ".index.html.tmp.", folder / "index.html");
  ASSERT_TRUE(next.ok() && std::holds_alternative<TemporaryFile>(next.value()));
  FileHandle& next_file = std::get<TemporaryFile>(next.value()).file;
  // PrepareReplacement refuses a folder, a symlink and a fifo with these codes, but accepts a file
  // with a second hard link and a path where no file exists yet.
  EXPECT_EQ(ErrorCode(platform.PrepareReplacement(folder / "dir.html", next_file)), EISDIR);
  EXPECT_EQ(ErrorCode(platform.PrepareReplacement(folder / "link.html", next_file)), ELOOP);
  EXPECT_EQ(ErrorCode(platform.PrepareReplacement(folder / "fifo.html", next_file)), EPERM);
  EXPECT_EQ(ErrorCode(platform.PrepareReplacement(folder / "second.html", next_file)), 0);
  EXPECT_EQ(ErrorCode(platform.PrepareReplacement(folder / "missing.html", next_file)), 0);
  EXPECT_TRUE(next_file.Close().ok());
  // A folder that is missing is no folder closed to new files.
  EXPECT_EQ(
      ErrorCode(platform.CreateTemporaryFile(folder / "missing/.x.tmp.", folder / "missing/x")),
      ENOENT);
}

}  // namespace
