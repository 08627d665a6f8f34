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
#include <vector>

#include "platform/platform.h"
#include "test_win32.h"

namespace {

// Maps any int to -1, 0 or 1, for example Sign(-7) = 0 - 1 = -1, so that comparison results of any
// size can be matched against each other.
int Sign(int value) { return (value > 0) - (value < 0); }

// Every ordered pair of the 24 names is checked, each name against itself too, which makes 576
// comparisons. The platform's keys must rank each pair as the system's case-insensitive comparison
// in the user's locale does.
TEST(Win32Platform, CollationKeysOrderAsCompareStringDoes) {
  Platform& platform = SystemPlatform();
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
      // CompareStringW returns CSTR_LESS_THAN (1), CSTR_EQUAL (2) or CSTR_GREATER_THAN (3), so
      // system - 2 gives -1, 0 or 1. NORM_IGNORECASE makes names that differ only in case compare
      // equal.
      const int system = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wide_a.data(),
                                        static_cast<int>(wide_a.size()), wide_b.data(),
                                        static_cast<int>(wide_b.size()));
      // A result of 0 means the call failed. Stopping here keeps a failure from being read as -2
      // in the next check.
      ASSERT_NE(system, 0);
      EXPECT_EQ(Sign(platform.CollationKey(a).compare(platform.CollationKey(b))), system - 2)
          << a << " / " << b;
    }
  }
}

// The keys order names as the system's sort keys of their lower-case text do,
// punctuated names included.
TEST(Win32Platform, CollationKeysOrderAsTheSortKeysOfTheLowerCaseText) {
  // The reference key lower-cases the text first and then takes the system's sort key of that
  // lower-case text.
  Platform& platform = SystemPlatform();
  auto sort_key = [](const std::string& text) {
    const std::wstring wide = Wide(text);
    // The output buffer is the input's length. The resize then trims it to the count of characters
    // that LCMapStringW reports it wrote.
    std::wstring lower(wide.size(), L'\0');
    lower.resize(static_cast<std::size_t>(
        LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_LOWERCASE, wide.data(),
                     static_cast<int>(wide.size()), lower.data(), static_cast<int>(lower.size()))));
    // With a null buffer and a size of 0, the call returns the number of bytes the sort key needs.
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, lower.data(),
                                  static_cast<int>(lower.size()), nullptr, 0);
    std::string key(static_cast<std::size_t>(size), '\0');
    // For LCMAP_SORTKEY the output is bytes, not wide characters, so the std::string buffer is
    // passed through a cast and its size is given in bytes.
    LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY, lower.data(), static_cast<int>(lower.size()),
                 reinterpret_cast<LPWSTR>(key.data()), size);
    // The size counts a terminating zero byte. Copying through c_str keeps only the bytes before
    // the first zero, so that terminator plays no part in the comparison.
    return std::string(key.c_str());
  };
  // Digits with slashes, hyphens, dots and spaces check that punctuation weighs in the keys as it
  // does in the system's sort keys.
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
      // Both sides go through Sign, because std::string::compare may return any negative or
      // positive value.
      EXPECT_EQ(Sign(platform.CollationKey(a).compare(platform.CollationKey(b))),
                Sign(sort_key(a).compare(sort_key(b))))
          << a << " / " << b;
    }
  }
}

// Each case gives the input bytes, the expected code point and the expected number of bytes
// consumed. Every malformed sequence must yield kNoCharacter with a length of 1, so that a reader
// moves past exactly one byte.
TEST(Win32Platform, ReadsNameCharactersAsUtf8) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    std::size_t length;
  };
  // The embedded zero is built with an explicit length of 2, because a plain literal would end at
  // that zero. It must read as code point 0 of length 1.
  const Case cases[] = {
      {"a.html", U'a', 1},
      {std::string("\0x", 2), 0, 1},
      {"\xC3\xA9t\xC3\xA9", 0xE9, 2},
      {"\xE8\xA1\xA8\xE7\xB4\x99", 0x8868, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xE9t\xE9", kNoCharacter, 1},         // Latin-1, not UTF-8
      {"\x80", kNoCharacter, 1},              // a continuation byte first
      {"\xC3", kNoCharacter, 1},              // cut short
      {"\xE8\xA1x", kNoCharacter, 1},         // broken off
      {"\xC0\xAF", kNoCharacter, 1},          // overlong "/"
      {"\xE0\x80\xAF", kNoCharacter, 1},      // overlong "/"
      {"\xED\xA0\x80", kNoCharacter, 1},      // a surrogate half
      {"\xF4\x90\x80\x80", kNoCharacter, 1},  // past U+10FFFF
      {"\xFF", kNoCharacter, 1},
  };
  for (const Case& c : cases) {
    // Only the first character of the bytes is read; the bytes after it matter only where they
    // belong to that character.
    const NameCharacter character = SystemPlatform().ReadNameCharacter(c.bytes);
    EXPECT_EQ(character.code_point, c.code_point) << c.bytes;
    EXPECT_EQ(character.length, c.length) << c.bytes;
  }
}

TEST(Win32Platform, ListsEntriesWithTheirAttributes) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  // The process id makes the folder name distinct for each test run.
  const std::string folder =
      std::string(base) + "pageindex-platform-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* name :
       {"plain.html", "hidden.html", "other.txt", "\xD0\x94\xD0\xBE\xD0\xBC.html"}) {
    // Each file is created empty and its handle closed at once. The wide call lets a non-ASCII
    // name be created.
    CloseHandle(CreateFileW(Wide(folder + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  SetFileAttributesA((folder + "\\hidden.html").c_str(), FILE_ATTRIBUTE_HIDDEN);
  // A folder whose name ends in ".html" matches the filter, so it must be listed and carry the
  // directory attribute.
  CreateDirectoryA((folder + "\\sub.html").c_str(), nullptr);

  int error = 0;
  // On failure, OpenFolder leaves a system error code in `error`, which the assertion prints.
  auto listing = SystemPlatform().OpenFolder(folder + "\\", ".html", "", error);
  ASSERT_NE(listing, nullptr) << error;
  std::map<std::string, std::uint32_t> attributes;
  FolderEntry entry;
  int result = 0;
  // Next returns 0 for each entry. Any other value ends the loop, and only kEndOfFolder counts as
  // a clean end.
  while ((result = listing->Next(entry)) == 0)
    attributes[std::string(entry.name)] = entry.attributes;
  EXPECT_EQ(result, kEndOfFolder);
  // The listing is closed before the folder is changed or removed below.
  listing.reset();
  // The four entries are plain.html, hidden.html, the non-ASCII name and sub.html; other.txt is
  // filtered out.
  EXPECT_EQ(attributes.size(), 4u);
  EXPECT_EQ(attributes["plain.html"] & 0x1E, 0u);
  EXPECT_EQ(attributes.count("\xD0\x94\xD0\xBE\xD0\xBC.html"), 1u);  // Дом, in UTF-8
  EXPECT_NE(attributes["hidden.html"] & kAttributeHidden, 0u);
  EXPECT_NE(attributes["sub.html"] & kAttributeDirectory, 0u);

  // An existing folder with no matching entries still gives a listing, which is empty rather than
  // an error.
  EXPECT_NE(SystemPlatform().OpenFolder(folder + "\\", ".none", "", error),
            nullptr);  // no match: empty
  EXPECT_EQ(SystemPlatform().OpenFolder(folder + "\\missing\\", ".html", "", error), nullptr);
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);

  SetFileAttributesA((folder + "\\hidden.html").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The error_code overload keeps a cleanup failure from throwing out of the test.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The base folder plus three names of 100 letters each passes 300 characters, beyond MAX_PATH
// (260). The test itself creates and removes the folders through the "\\?\" prefix, while the
// platform is given plain paths.
TEST(Win32Platform, WorksOnPathsOfOver260Characters) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::vector<std::string> folders = {std::string(base) + "pageindex-long-" +
                                      std::to_string(GetCurrentProcessId())};
  for (char letter : {'p', 'q', 'r'})
    folders.push_back(folders.back() + "\\" + std::string(100, letter));
  for (const std::string& folder : folders)
    CreateDirectoryW((L"\\\\?\\" + Wide(folder)).c_str(), nullptr);
  const std::string& deep = folders.back();
  ASSERT_GT(deep.size(), 300u);

  Platform& platform = SystemPlatform();
  const std::string index = deep + "\\pageindex.html";
  int error = 0;
  const FileHandle file = platform.CreateIndexFile(index, error);
  ASSERT_NE(file, kNoFile) << error;
  std::size_t written = 0;
  EXPECT_TRUE(platform.WriteToFile(file, "abc", 3, written));
  platform.CloseFile(file);

  auto listing = platform.OpenFolder(deep + "\\", ".html", "", error);
  ASSERT_NE(listing, nullptr) << error;
  FolderEntry entry;
  ASSERT_EQ(listing->Next(entry), 0);
  EXPECT_EQ(entry.name, "pageindex.html");
  EXPECT_EQ(listing->Next(entry), kEndOfFolder);
  listing.reset();

  // FullPath resolves ".." by dropping the last folder: deep\..\x.html becomes folders[2]\x.html.
  EXPECT_EQ(platform.FullPath(deep + "\\..\\x.html"), folders[2] + "\\x.html");
  platform.RemoveFile(index);
  // The check uses the prefixed path, so the long path does not limit the lookup itself.
  EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + Wide(index)).c_str()), INVALID_FILE_ATTRIBUTES);
  // RemoveDirectoryW removes only empty folders, so the folders are removed deepest first.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    RemoveDirectoryW((L"\\\\?\\" + Wide(*it)).c_str());
}

TEST(Win32Platform, NamesTheProgramAndItsErrors) {
  Platform& platform = SystemPlatform();
  const std::string path = platform.ExecutablePath();
  EXPECT_TRUE(path.ends_with("\\win32_platform_tests.exe")) << path;
  // The ".." after "a" cancels it, which leaves C:\b.html.
  EXPECT_EQ(platform.FullPath("C:\\a\\..\\b.html"), "C:\\b.html");
  EXPECT_FALSE(platform.ErrorText(ERROR_ACCESS_DENIED).empty());
}

// The standard handles are swapped before the call, so DescribeConsole is judged on the handles
// that are in place when it runs.
TEST(Win32Platform, StandardStreamsThatAreNoConsoleAreToldApart) {
  // A pipe, and NUL: a character device like a console, but none.
  HANDLE pipe_read = nullptr, pipe_write = nullptr;
  ASSERT_TRUE(CreatePipe(&pipe_read, &pipe_write, nullptr, 0));
  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // Each case pairs a pipe with NUL the other way round, so both input and error meet each kind of
  // handle.
  const std::pair<HANDLE, HANDLE> cases[] = {{pipe_read, nul}, {nul, pipe_write}};
  for (const auto& [test_input, test_error] : cases) {
    SetStdHandle(STD_INPUT_HANDLE, test_input);
    SetStdHandle(STD_ERROR_HANDLE, test_error);
    const ConsoleFacts console = SystemPlatform().DescribeConsole();
    // The process's own handles are restored before the checks, whatever they find.
    SetStdHandle(STD_INPUT_HANDLE, input);
    SetStdHandle(STD_ERROR_HANDLE, error);
    EXPECT_FALSE(console.input_is_console);
    EXPECT_FALSE(console.error_is_console);
  }
  CloseHandle(nul);
  CloseHandle(pipe_read);
  CloseHandle(pipe_write);
}

}  // namespace
