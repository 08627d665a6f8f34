// The Windows platform layer against real folders and the system's own comparison.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "error_codes.h"
#include "platform/platform.h"
#include "test_win32.h"

namespace {

// Checks every ordered pair of names, each name against itself included, against CompareStringW
// with NORM_IGNORECASE. CompareStringW returns 1, 2 or 3 for less, equal or greater, so
// subtracting 2 gives -1, 0 or 1. For example, a result of 1 becomes -1 <=> 0, which is less.
TEST(WindowsPlatform, CollationKeysOrderAsCompareStringDoes) {
  Locale& platform = SystemPlatform().locale;
  // The names mix case pairs, digit runs such as 10 against 9, punctuation, the empty string and
  // escaped UTF-8 names of several byte lengths.
  const char* const names[] = {"a.html",
                               "B.html",
                               "b.html",
                               "readme.html",
                               "README.html",
                               "10.html",
                               "9.html",
                               "caf\xC3\xA9.html",
                               "cafe.html",
                               "CAF\xC3\x89.html",
                               "a-b.html",
                               "ab.html",
                               "20090305070402",
                               "20090305070403",
                               "",
                               "z",
                               "\xC5\x91.html",
                               "o.html",
                               "\xEF\xBC\x91.html",
                               "1.html",
                               "\xD0\x94\xD0\xBE\xD0\xBC.html",
                               "\xD0\xB4\xD0\xBE\xD0\xBC.html",
                               "\xE8\xA1\xA8\xE7\xB4\x99.html",
                               "\xF0\x9F\x98\x80.html"};
  for (const char* a : names) {
    for (const char* b : names) {
      const std::wstring wide_a = Wide(a);
      const std::wstring wide_b = Wide(b);
      const int system = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wide_a.data(),
                                        static_cast<int>(wide_a.size()), wide_b.data(),
                                        static_cast<int>(wide_b.size()));
      // A result of 0 means the call failed, which would make the mapping below meaningless.
      ASSERT_NE(system, 0);
      EXPECT_EQ(platform.CollationKey(a) <=> platform.CollationKey(b), (system - 2) <=> 0)
          << a << " / " << b;
    }
  }
}

// The keys order names as the system's sort keys of their lower-case text do,
// punctuated names included.
TEST(WindowsPlatform, CollationKeysOrderAsTheSortKeysOfTheLowerCaseText) {
  Locale& platform = SystemPlatform().locale;
  // Builds the reference key in two steps: it lower-cases the text first, then takes the sort key
  // of that lower-case text.
  auto sort_key = [](const std::string& text) {
    const std::wstring wide = Wide(text);
    // The lower-case buffer starts at the input's length and is cut to the count LCMapStringW
    // returns.
    std::wstring lower(wide.size(), L'\0');
    lower.resize(static_cast<std::size_t>(
        LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, wide.data(),
                     static_cast<int>(wide.size()), lower.data(), static_cast<int>(lower.size()))));
    // With a null buffer and a size of 0, the call only reports how many bytes the sort key needs.
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, lower.data(),
                                  static_cast<int>(lower.size()), nullptr, 0);
    std::string key(static_cast<std::size_t>(size), '\0');
    LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, lower.data(), static_cast<int>(lower.size()),
                 reinterpret_cast<LPWSTR>(key.data()), size);
    // Copies only up to the first NUL, which drops the key's terminating zero so the strings
    // compare by their key bytes alone.
    return std::string(key.c_str());
  };
  // Slashes, hyphens, dots and spaces are where a punctuation-aware ordering could part from a
  // plain one.
  const char* const names[] = {"2",
                               "7/1l21",
                               "71l21",
                               "7-1",
                               "71",
                               "7.1",
                               "a-b",
                               "ab",
                               "a b",
                               "A-B",
                               "README.html",
                               "readme.html",
                               "caf\xC3\xA9.html",
                               "CAF\xC3\x89.HTML",
                               "\xC3\xA4pfel",
                               "Apfel",
                               "10.html",
                               "9.html"};
  for (const char* a : names) {
    for (const char* b : names) {
      EXPECT_EQ(platform.CollationKey(a) <=> platform.CollationKey(b), sort_key(a) <=> sort_key(b))
          << a << " / " << b;
    }
  }
}

TEST(WindowsPlatform, ListsEntriesWithTheirAttributes) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // The process id in the folder name keeps separate test runs apart.
  const std::string folder =
      std::string(base) + "pageindex-platform-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* name :
       {"plain.html", "hidden.html", "system.html", "other.txt", "\xD0\x94\xD0\xBE\xD0\xBC.html"}) {
    // Creates each file empty and closes it at once. The wide path is needed so the Cyrillic name
    // survives.
    CloseHandle(CreateFileW(Wide(folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  // These calls replace the attributes, so each file ends up with only the hidden flag or only the
  // system flag.
  SetFileAttributesA((folder + "\\hidden.html").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesA((folder + "\\system.html").c_str(), FILE_ATTRIBUTE_SYSTEM);
  // A folder whose name ends in .html checks that the suffix match covers folders too.
  CreateDirectoryA((folder + "\\sub.html").c_str(), nullptr);

  FileSystem& files = SystemPlatform().files;
  // The folder path ends in a backslash, and .html is the suffix filter.
  auto listing = files.OpenFolder(folder + "\\", ".html", "");
  ASSERT_TRUE(listing.ok()) << listing.error().code;
  std::map<std::string, FolderEntry> listed;
  // The loop stops at the first step that is not a FolderEntry, whether that step is the end or an
  // error.
  for (ListingStep step = listing.value()->Next(); std::holds_alternative<FolderEntry>(step);
       step = listing.value()->Next()) {
    listed[std::string(std::get<FolderEntry>(step).name)] = std::get<FolderEntry>(step);
  }
  // Releases the listing before the folder is deleted below, so no search still holds it.
  listing.value().reset();
  // The count of 5 is the four .html files plus sub.html; other.txt is filtered out.
  EXPECT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed["plain.html"].kind, EntryKind::kFile);
  EXPECT_FALSE(listed["plain.html"].hidden);
  // This uses count rather than operator[], which would insert a default entry and pass silently
  // if the name were missing.
  EXPECT_EQ(listed.count("\xD0\x94\xD0\xBE\xD0\xBC.html"), 1u);  // Дом, in UTF-8
  EXPECT_TRUE(listed["hidden.html"].hidden);
  EXPECT_EQ(listed["system.html"].kind, EntryKind::kOther);
  EXPECT_EQ(listed["sub.html"].kind, EntryKind::kFolder);

  // A folder with no matching entries opens without error; only a missing path is an error.
  EXPECT_EQ(ErrorCode(files.OpenFolder(folder + "\\", ".none", "")), 0);  // no match: empty
  EXPECT_EQ(ErrorCode(files.OpenFolder(folder + "\\missing\\", ".html", "")), ERROR_PATH_NOT_FOUND);

  // Clears the hidden and system flags before the recursive delete.
  SetFileAttributesA((folder + "\\hidden.html").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA((folder + "\\system.html").c_str(), FILE_ATTRIBUTE_NORMAL);
  // Passing an error_code makes remove_all report failure here instead of throwing, so cleanup
  // cannot fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

TEST(WindowsPlatform, WorksOnPathsOfOver260Characters) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::vector<std::string> folders = {std::string(base) + "pageindex-long-" +
                                      std::to_string(GetCurrentProcessId())};
  // Three components of 100 letters plus a backslash each add 303 characters, so the deepest path
  // passes 300 whatever the temp path is.
  for (char letter : {'p', 'q', 'r'})
    folders.push_back(folders.back() + "\\" + std::string(100, letter));
  for (const std::string& folder : folders)
    CreateDirectoryW((L"\\\\?\\" + Wide(folder)).c_str(), nullptr);
  const std::string& deep = folders.back();
  ASSERT_GT(deep.size(), 300u);

  FileSystem& platform = SystemPlatform().files;
  const std::string index = deep + "\\pageindex.html";
  SystemResult<FileHandle> file = platform.CreateIndexFile(index);
  ASSERT_TRUE(file.ok()) << file.error().code;
  // Writes the 3 bytes of "abc", then closes the file so the listing and the removal see it
  // finished.
  EXPECT_TRUE(platform.WriteToFile(file.value(), "abc", 3).ok());
  EXPECT_TRUE(file.value().Close().ok());

  auto listing = platform.OpenFolder(deep + "\\", ".html", "");
  ASSERT_TRUE(listing.ok()) << listing.error().code;
  const ListingStep first = listing.value()->Next();
  ASSERT_TRUE(std::holds_alternative<FolderEntry>(first));
  EXPECT_EQ(std::get<FolderEntry>(first).name, "pageindex.html");
  // The second Next must end the listing, which proves the index file is the only .html entry.
  EXPECT_TRUE(std::holds_alternative<ListingEnd>(listing.value()->Next()));
  listing.value().reset();

  platform.RemoveFile(index);
  // The result of RemoveFile is not checked; the file's absence is checked through the attributes
  // instead.
  EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + Wide(index)).c_str()), INVALID_FILE_ATTRIBUTES);
  // Removes the deepest folder first, because RemoveDirectoryW deletes only empty folders.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    RemoveDirectoryW((L"\\\\?\\" + Wide(*it)).c_str());
}

TEST(WindowsPlatform, NamesTheProgramAndItsErrors) {
  const Platform platform = SystemPlatform();
  SystemResult<std::string> path = platform.process.ExecutablePath();
  ASSERT_TRUE(path.ok());
  EXPECT_TRUE(path.value().ends_with("\\windows_platform_tests.exe")) << path.value();
  // A read-only index is refused, and the system words the refusal.
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  const std::string read_only =
      std::string(base) + "pageindex-read-only-" + std::to_string(GetCurrentProcessId());
  // Creates the target file with the read-only attribute so that replacing it is refused.
  CloseHandle(CreateFileA(read_only.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_READONLY, nullptr));
  SystemResult<NewTemporaryFile> next = platform.files.CreateTemporaryFile(read_only + ".tmp.", "");
  // NewTemporaryFile is a variant, and only its TemporaryFile alternative carries a file to use.
  ASSERT_TRUE(next.ok() && std::holds_alternative<TemporaryFile>(next.value()));
  TemporaryFile& temporary = std::get<TemporaryFile>(next.value());
  const SystemResult<void> refused = platform.files.PrepareReplacement(read_only, temporary.file);
  // Cleanup comes before the assertions on the result, because a failing ASSERT returns early and
  // would leave the files behind.
  EXPECT_TRUE(temporary.file.Close().ok());
  platform.files.RemoveFile(temporary.path);
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(read_only.c_str());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ERROR_ACCESS_DENIED);
  EXPECT_FALSE(refused.error().Text().empty());
}

TEST(WindowsPlatform, StandardStreamsThatAreNoConsoleAreToldApart) {
  // A pipe, and NUL: a character device like a console, but none.
  HANDLE pipe_read = nullptr, pipe_write = nullptr;
  ASSERT_TRUE(CreatePipe(&pipe_read, &pipe_write, nullptr, 0));
  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // Each standard stream is tried once as a pipe and once as NUL, with the other stream taking the
  // other kind.
  const std::pair<HANDLE, HANDLE> cases[] = {{pipe_read, nul}, {nul, pipe_write}};
  for (const auto& [test_input, test_error] : cases) {
    SetStdHandle(STD_INPUT_HANDLE, test_input);
    SetStdHandle(STD_ERROR_HANDLE, test_error);
    const ConsoleFacts console = SystemPlatform().process.DescribeConsole();
    // Puts the original handles back straight after the query, so the expectations report through
    // the real error stream.
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_ERROR_HANDLE, error);
    EXPECT_FALSE(console.input_is_console);
    EXPECT_FALSE(console.error_is_console);
  }
  // Closes NUL and both ends of the pipe now that no standard handle points at them.
  CloseHandle(nul);
  CloseHandle(pipe_read);
  CloseHandle(pipe_write);
}

}  // namespace
