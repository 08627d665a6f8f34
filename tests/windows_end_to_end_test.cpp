// The Windows build of the program, copied into fresh folders and run as a user
// would, through the Windows API (under Wine on the build machine).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "linked_name.h"

namespace {

// Paths and names are UTF-8 here, as in the program, and reach the system through
// its wide calls.
std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
      CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

// `text` in the given code page.
std::string Encoded(const std::string& text, UINT code_page) {
  const std::wstring wide = Wide(text);
  std::string encoded(2 * wide.size(), '\0');
  encoded.resize(static_cast<std::size_t>(
      WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), encoded.data(),
                          static_cast<int>(encoded.size()), nullptr, nullptr)));
  return encoded;
}

// An absolute path in the form the wide calls take at any length.
std::wstring SystemPath(const std::string& path) { return L"\\\\?\\" + Wide(path); }

// The program as built, named with the drive through which Windows sees the build tree.
std::string BuiltProgram() {
  std::string path = "Z:" PAGEINDEX_BINARY;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((SystemPath(path) + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::string child(4 * name.size(), '\0');
      child.resize(static_cast<std::size_t>(WideCharToMultiByte(
          CP_UTF8, 0, name.data(), static_cast<int>(name.size()), child.data(),
          static_cast<int>(child.size()), nullptr, nullptr)));
      child = path + "\\" + child;
      SetFileAttributesW(SystemPath(child).c_str(), FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileW(SystemPath(child).c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(SystemPath(path).c_str());
}

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int made = 0;
    path_ = Narrow(base) + "pageindex-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++made);
    CreateDirectoryW(SystemPath(path_).c_str(), nullptr);
  }
  ~TempFolder() { RemoveTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  static std::string Narrow(const std::wstring& wide) {
    std::string text(4 * wide.size(), '\0');
    text.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(),
                                                             static_cast<int>(wide.size()), text.data(),
                                                             static_cast<int>(text.size()), nullptr, nullptr)));
    return text;
  }

  std::string path_;
};

// Makes `path` and the folders it is in that do not exist yet; returns it.
std::string MakeFolder(const std::string& path) {
  for (std::size_t end = path.find('\\', 3); end != std::string::npos; end = path.find('\\', end + 1)) {
    CreateDirectoryW(SystemPath(path.substr(0, end)).c_str(), nullptr);
  }
  EXPECT_TRUE(CreateDirectoryW(SystemPath(path).c_str(), nullptr)) << path;
  return path;
}

// Writes a document with `contents` and its last-write time in UTC.
void WriteDocument(const std::string& path, int year, int month, int day, int hour, int minute,
                   int second, const std::string& contents = "x") {
  const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  SYSTEMTIME system{};
  system.wYear = static_cast<WORD>(year);
  system.wMonth = static_cast<WORD>(month);
  system.wDay = static_cast<WORD>(day);
  system.wHour = static_cast<WORD>(hour);
  system.wMinute = static_cast<WORD>(minute);
  system.wSecond = static_cast<WORD>(second);
  FILETIME time{};
  EXPECT_TRUE(SystemTimeToFileTime(&system, &time));
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadWholeFile(const std::string& path) {
  const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
  std::string contents;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) contents.append(buffer, got);
  CloseHandle(file);
  return contents;
}

std::string InstallProgram(const std::string& folder) {
  const std::string path = folder + "\\pageindex.exe";
  EXPECT_TRUE(CopyFileW(SystemPath(BuiltProgram()).c_str(), SystemPath(path).c_str(), FALSE)) << path;
  return path;
}

std::string InstallProgram(const TempFolder& folder) { return InstallProgram(folder.path()); }

struct RunResult {
  DWORD exit_status = 0;
  std::string err;
};

// Runs the program from `working_folder`, in the locale the tests run under.
RunResult RunProgram(const std::string& program, const std::string& working_folder) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Wide(program) + L"\" ignored arguments";
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Wide(working_folder).c_str(), &startup, &process);
  CloseHandle(write_end);
  RunResult result;
  if (!started) {
    CloseHandle(read_end);
    ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
    return result;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) result.err.append(buffer, got);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &result.exit_status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(read_end);
  return result;
}

// A code point in UTF-8.
std::string Utf8(unsigned long code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  std::string text;
  const int size = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  for (int k = size - 1; k > 0; --k) {
    text.insert(text.begin(), static_cast<char>(0x80 | (code & 0x3F)));
    code >>= 6;
  }
  static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  text.insert(text.begin(), static_cast<char>(kLead[size] | code));
  return text;
}

// Markup text with its character references replaced by the characters they stand for.
std::string WithoutReferences(const std::string& markup) {
  static const std::regex reference("&(amp|lt|gt|quot|#([0-9]+));");
  std::string text;
  auto from = markup.cbegin();
  for (std::sregex_iterator it(markup.begin(), markup.end(), reference), end; it != end; ++it) {
    text.append(from, (*it)[0].first);
    const std::string name = (*it)[1];
    text += name == "amp" ? "&" : name == "lt" ? "<" : name == "gt" ? ">" : name == "quot" ? "\""
                                                   : Utf8(std::stoul((*it)[2]));
    from = (*it)[0].second;
  }
  return text.append(from, markup.cend());
}

// One line of an index as a reader meets it: the date, the name of the file the
// link opens, and the name the link shows.
using IndexLine = std::array<std::string, 3>;

// The lines of the index at `path`; a byte that belongs to no line is a failure.
std::vector<IndexLine> ReadIndex(const std::string& path) {
  const std::string page = ReadWholeFile(path);
  static const std::regex line("([0-9]{2}[./]?[0-9]{2}[./]?[0-9]{4}) <a href=\"([^\"]*)\">([^<]*)</a><br>\r\n");
  std::vector<IndexLine> lines;
  std::smatch match;
  for (auto from = page.cbegin(); from != page.cend(); from = match[0].second) {
    if (!std::regex_search(from, page.cend(), match, line, std::regex_constants::match_continuous)) {
      ADD_FAILURE() << "not an index line: " << std::string(from, page.cend());
      break;
    }
    lines.push_back({match[1], WithoutPercentEscapes(WithoutReferences(match[2])),
                     WithoutReferences(match[3])});
  }
  return lines;
}

// Names of one last-write time in the index's order: descending under the system's
// case-insensitive comparison, then by their bytes.
std::vector<std::string> SameTimeOrder(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::wstring wide_a = Wide(a);
    const std::wstring wide_b = Wide(b);
    const int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wide_a.data(),
                                     static_cast<int>(wide_a.size()), wide_b.data(),
                                     static_cast<int>(wide_b.size()));
    return order != CSTR_EQUAL ? order == CSTR_GREATER_THAN : a > b;
  });
  return names;
}

// CTest runs the suite once in C and once in German.
bool InGerman() {
  const char* locale = std::getenv("LC_ALL");
  return locale != nullptr && std::string(locale).starts_with("de_DE");
}

// The date separator of the locale the tests run under.
std::string DateSeparator() { return InGerman() ? "." : "/"; }

std::string Date(const char* day, const char* month, const char* year) {
  return day + DateSeparator() + month + DateSeparator() + year;
}

std::string Line(const std::string& date, const std::string& name) {
  return date + " <a href=\"" + name + "\">" + name + "</a><br>\r\n";
}

// Runs the program installed in `folder` beside a folder named like its index, and
// returns its failure report from after the code offset, which varies by build.
std::string ReportBesideAFolderNamedLikeTheIndex(const std::string& folder) {
  const std::string program = InstallProgram(folder);
  MakeFolder(folder + "\\pageindex.html");
  const RunResult result = RunProgram(program, "C:\\");
  EXPECT_EQ(result.exit_status, 1u);
  const std::string prefix = "Exception EFCreateError in module pageindex.exe at ";
  EXPECT_TRUE(result.err.starts_with(prefix)) << result.err;
  return result.err.size() > prefix.size() + 8 ? result.err.substr(prefix.size() + 8) : result.err;
}

TEST(WindowsEndToEnd, AnEmptyFolderGetsAnEmptyIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  const RunResult result = RunProgram(program, "C:\\");
  EXPECT_EQ(result.exit_status, 0u);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(Exists(folder / "pageindex.html"));
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), "");
}

TEST(WindowsEndToEnd, ListsDocumentsNewestFirstAndSkipsFoldersAndHiddenFiles) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "old.html", 2001, 2, 3, 12, 0, 0);
  WriteDocument(folder / "new & shiny.html", 2020, 11, 12, 12, 0, 0);
  WriteDocument(folder / "b.html", 2010, 1, 1, 12, 0, 0);
  WriteDocument(folder / "A.html", 2010, 1, 1, 12, 0, 0);
  WriteDocument(folder / "hidden.html", 2030, 1, 1, 12, 0, 0);
  ASSERT_TRUE(SetFileAttributesW(SystemPath(folder / "hidden.html").c_str(), FILE_ATTRIBUTE_HIDDEN));
  WriteDocument(folder / "short.htm", 2030, 1, 1, 12, 0, 0);
  MakeFolder(folder / "sub.html");
  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            Date("12", "11", "2020") + " <a href=\"new &amp; shiny.html\">new &amp; shiny.html</a><br>\r\n" +
                Line(Date("01", "01", "2010"), "b.html") + Line(Date("01", "01", "2010"), "A.html") +
                Line(Date("03", "02", "2001"), "old.html"));
}

TEST(WindowsEndToEnd, AFolderNamedLikeTheIndexIsReported) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  MakeFolder(folder / "pageindex.html");
  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(result.err, match,
                               std::regex("Exception EFCreateError in module pageindex\\.exe at "
                                          "[0-9A-F]{8}\\.\r\n(.*)\r\n\r\n")))
      << result.err;
  EXPECT_EQ(match[1].str(), "Cannot create file \"" + (folder / "pageindex.html") + "\". " +
                                (InGerman() ? "Zugriff verweigert." : "Access denied."));
}

TEST(WindowsEndToEnd, TheDateFollowsTheLocale) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", 2009, 3, 5, 12, 0, 0);
  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line(Date("05", "03", "2009"), "doc.html"));
}

TEST(WindowsEndToEnd, DatesOutsideThePackedRangeShowItsNearerEnd) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "future.html", 2200, 6, 1, 12, 0, 0);
  WriteDocument(folder / "past.html", 1975, 6, 1, 12, 0, 0);
  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            Line(Date("31", "12", "2107"), "future.html") + Line(Date("01", "01", "1980"), "past.html"));
}

// A reader such as an editor that opens the index without sharing its deletion.
HANDLE HoldWithoutSharingDeletion(const std::string& path) {
  const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  return file;
}

// The names in `folder`, but the index's hidden temporary files, which are counted
// in `temporaries`.
std::vector<std::string> VisibleNames(const std::string& folder, int* temporaries = nullptr) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((SystemPath(folder) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (name.starts_with(L".pageindex.html.tmp.")) {
      if (temporaries != nullptr) ++*temporaries;
    } else {
      names.push_back(std::string(name.begin(), name.end()));  // ASCII names only here
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

int Temporaries(const std::string& folder) {
  int temporaries = 0;
  VisibleNames(folder, &temporaries);
  return temporaries;
}

// Starts the program in `folder`, suspended if asked, its output going nowhere.
PROCESS_INFORMATION StartProgram(const std::string& program, const std::string& folder, bool suspended) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Wide(program) + L"\"";
  EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                             suspended ? CREATE_SUSPENDED : 0, nullptr, Wide(folder).c_str(), &startup, &process));
  return process;
}

DWORD AwaitExit(const PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return status;
}

void WriteDocuments(const TempFolder& folder, int count) {
  for (int i = 0; i < count; ++i) {
    WriteDocument(folder / ("document-" + std::to_string(i) + ".html"), 2009, 3, 5, 12, i / 60 % 60, i % 60);
  }
}

TEST(WindowsEndToEnd, AKilledRunLeavesTheOldOrTheNewIndexAndTheNextRunCleansUp) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocuments(folder, 300);
  ASSERT_EQ(RunProgram(program, folder.path()).exit_status, 0u);
  const std::string old_index = ReadWholeFile(folder / "pageindex.html");
  WriteDocument(folder / "newest.html", 2010, 1, 1, 12, 0, 0);
  const std::vector<std::string> names = VisibleNames(folder.path());
  ASSERT_EQ(RunProgram(program, folder.path()).exit_status, 0u);
  const std::string new_index = ReadWholeFile(folder / "pageindex.html");

  // Killed after fixed delays, and once while it waits to replace an index that a
  // reader holds: right after its temporary file appears.
  const int delays[] = {0, 10, 20, 40, 80, 160, 320, -1};
  int old_seen = 0, new_seen = 0, left = 0;
  for (const int delay : delays) {
    WriteDocument(folder / "pageindex.html", 2009, 1, 1, 0, 0, 0, old_index);
    const HANDLE reader = delay < 0 ? HoldWithoutSharingDeletion(folder / "pageindex.html") : nullptr;
    const PROCESS_INFORMATION process = StartProgram(program, folder.path(), false);
    if (delay >= 0) {
      Sleep(static_cast<DWORD>(delay));
    } else {
      while (Temporaries(folder.path()) == 0 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      }
    }
    TerminateProcess(process.hProcess, 9);
    AwaitExit(process);
    if (reader != nullptr) CloseHandle(reader);
    const std::string index = ReadWholeFile(folder / "pageindex.html");
    EXPECT_TRUE(index == old_index || index == new_index) << delay << " ms: " << index.size() << " bytes";
    index == old_index ? ++old_seen : ++new_seen;
    int temporaries = 0;
    EXPECT_EQ(VisibleNames(folder.path(), &temporaries), names) << delay;
    left += temporaries;
    ASSERT_EQ(RunProgram(program, folder.path()).exit_status, 0u);
    EXPECT_EQ(Temporaries(folder.path()), 0) << delay;
  }
  std::printf("old index %d, new index %d, temporary files left %d\n", old_seen, new_seen, left);
  EXPECT_GE(left, 1);  // at least the kill while the reader held the index
}

TEST(WindowsEndToEnd, RunsStartedTogetherEachSucceedAndLeaveOneRunsIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocuments(folder, 100);
  ASSERT_EQ(RunProgram(program, folder.path()).exit_status, 0u);
  const std::string single = ReadWholeFile(folder / "pageindex.html");
  int failed = 0, wrong = 0;
  for (int together = 2; together <= 4; ++together) {
    for (int round = 0; round < 4; ++round) {
      std::vector<PROCESS_INFORMATION> runs;
      for (int i = 0; i < together; ++i) runs.push_back(StartProgram(program, folder.path(), true));
      for (const PROCESS_INFORMATION& run : runs) ResumeThread(run.hThread);
      for (const PROCESS_INFORMATION& run : runs) failed += AwaitExit(run) != 0;
      wrong += ReadWholeFile(folder / "pageindex.html") != single;
      EXPECT_EQ(Temporaries(folder.path()), 0);
    }
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(wrong, 0);
}

TEST(WindowsEndToEnd, AReaderThatHoldsTheIndexKeepsTheOldOneAndTheRunReportsIt) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", 2009, 3, 5, 12, 0, 0);
  ASSERT_EQ(RunProgram(program, folder.path()).exit_status, 0u);
  const std::string old_index = ReadWholeFile(folder / "pageindex.html");
  WriteDocument(folder / "later.html", 2010, 3, 5, 12, 0, 0);

  const HANDLE reader = HoldWithoutSharingDeletion(folder / "pageindex.html");
  const RunResult result = RunProgram(program, folder.path());
  CloseHandle(reader);
  EXPECT_EQ(result.exit_status, 1u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(result.err, match,
                               std::regex("Exception EFCreateError in module pageindex\\.exe at "
                                          "[0-9A-F]{8}\\.\r\n(.*)\r\n\r\n")))
      << result.err;
  const std::string named = "Cannot create file \"" + (folder / "pageindex.html") + "\". ";
  EXPECT_EQ(match[1].str().substr(0, named.size()), named);
  EXPECT_GT(match[1].str().size(), named.size() + 1) << "no system text";
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), old_index);
  EXPECT_EQ(Temporaries(folder.path()), 0);
}

TEST(WindowsEndToEnd, AReaderThatLetsGoWithinASecondLetsTheRunReplaceTheIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", 2009, 3, 5, 12, 0, 0);
  ASSERT_EQ(RunProgram(program, folder.path()).exit_status, 0u);
  WriteDocument(folder / "later.html", 2010, 3, 5, 12, 0, 0);

  HANDLE reader = HoldWithoutSharingDeletion(folder / "pageindex.html");
  const PROCESS_INFORMATION run = StartProgram(program, folder.path(), false);
  // The reader lets go a moment after the run has made its temporary file.
  while (Temporaries(folder.path()) == 0 && WaitForSingleObject(run.hProcess, 0) == WAIT_TIMEOUT) {
  }
  Sleep(300);
  CloseHandle(reader);
  EXPECT_EQ(AwaitExit(run), 0u);
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            Line(Date("05", "03", "2010"), "later.html") + Line(Date("05", "03", "2009"), "doc.html"));
  EXPECT_EQ(Temporaries(folder.path()), 0);
}

TEST(WindowsEndToEnd, TheIndexIsNeverListedWhateverTheCaseOfItsName) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "PageIndex.HTML", 2009, 3, 5, 12, 0, 0, "old index");
  WriteDocument(folder / "doc.html", 2009, 3, 5, 12, 0, 0);
  ASSERT_EQ(RunProgram(program, folder.path()).exit_status, 0u);
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line(Date("05", "03", "2009"), "doc.html"));
}

// The suites below run in one locale or time zone each, which CTest sets.

// Under en_US: the ANSI code page is 1252, which holds none of these names but café.
TEST(WesternLocale, NamesOutsideTheCodePageAreListedAndOpenTheirDocuments) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  const std::vector<std::pair<std::string, int>> dated = {
      {"\xD0\x94\xD0\xBE\xD0\xBC.html", 2001},     // Дом
      {"\xCF\x89mega.html", 2002},                 // ωmega
      {"\xE8\xA1\xA8\xE7\xB4\x99.html", 2003},     // 表紙
      {"caf\xC3\xA9.html", 2004}};                 // café
  for (const auto& [name, year] : dated) WriteDocument(folder / name, year, 1, 1, 12, 0, 0);
  // Look-alikes at one time: ő beside o, fullwidth １ beside 1, and emoji.
  const std::vector<std::string> look_alikes = {"\xC5\x91.html", "o.html", "\xEF\xBC\x91.html", "1.html"};
  const std::vector<std::string> emoji = {"\xF0\x9F\x98\x80.html", "\xF0\x9F\x98\x81.html",
                                          "\xF0\x9F\x98\x82.html", "\xF0\x9F\x99\x82.html"};
  for (const std::string& name : look_alikes) WriteDocument(folder / name, 2005, 1, 1, 12, 0, 0);
  for (const std::string& name : emoji) WriteDocument(folder / name, 2006, 1, 1, 12, 0, 0);

  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  std::vector<IndexLine> expected;
  for (const std::string& name : SameTimeOrder(emoji)) expected.push_back({"01/01/2006", name, name});
  for (const std::string& name : SameTimeOrder(look_alikes)) expected.push_back({"01/01/2005", name, name});
  for (auto it = dated.rbegin(); it != dated.rend(); ++it) {
    expected.push_back({"01/01/" + std::to_string(it->second), it->first, it->first});
  }
  EXPECT_EQ(ReadIndex(folder / "pageindex.html"), expected);
}

TEST(WesternLocale, ThePageGivesNamesInAsciiAlone) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "\xD0\x94\xD0\xBE\xD0\xBC.html", 2001, 1, 1, 12, 0, 0);  // Дом
  WriteDocument(folder / "\xE8\xA1\xA8\xE7\xB4\x99.html", 2002, 1, 1, 12, 0, 0);  // 表紙
  WriteDocument(folder / "\xF0\x9F\x98\x80.html", 2003, 1, 1, 12, 0, 0);          // 😀
  WriteDocument(folder / "\xC5\x91.html", 2004, 1, 1, 12, 0, 0);                  // ő
  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            "01/01/2004 <a href=\"%C5%91.html\">&#337;.html</a><br>\r\n"
            "01/01/2003 <a href=\"%F0%9F%98%80.html\">&#128512;.html</a><br>\r\n"
            "01/01/2002 <a href=\"%E8%A1%A8%E7%B4%99.html\">&#34920;&#32025;.html</a><br>\r\n"
            "01/01/2001 <a href=\"%D0%94%D0%BE%D0%BC.html\">&#1044;&#1086;&#1084;.html</a><br>\r\n");
}

TEST(WesternLocale, RunsInAFolderOutsideTheCodePage) {
  TempFolder folder;
  // Документы
  const std::string documents = MakeFolder(folder / "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B");
  const std::string program = InstallProgram(documents);
  WriteDocument(documents + "\\\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.html", 2009, 3, 5, 12, 0, 0);  // отчёт
  const RunResult result = RunProgram(program, "C:\\");
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadIndex(documents + "\\pageindex.html"),
            (std::vector<IndexLine>{{"05/03/2009", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.html",
                                     "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.html"}}));
}

// Under ja_JP: the ANSI code page is 932, in which each of these characters has
// 0x5C ("\") as its second byte.
TEST(JapaneseLocale, NamesWithABackslashByteInTheCodePageOpenTheirDocuments) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  const std::vector<std::string> names = {
      "\xE8\xA1\xA8\xE7\xB4\x99.html",  // 表紙
      "\xE3\x82\xBD.html",              // ソ
      "\xE8\x83\xBD.html",              // 能
      "\xE4\xBA\x88.html",              // 予
      "\xE5\x8D\x81.html"};             // 十
  const char* const days[] = {"01", "02", "03", "04", "05"};
  std::vector<IndexLine> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(Encoded(names[i], 932)[1], '\\') << names[i];
    WriteDocument(folder / names[i], 2009, 3, static_cast<int>(i) + 1, 12, 0, 0);
    expected.insert(expected.begin(), {days[i] + std::string("/03/2009"), names[i], names[i]});
  }
  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadIndex(folder / "pageindex.html"), expected);
}

TEST(JapaneseLocale, WritesTheIndexBesideTheProgramInDeepKanjiFolders) {
  TempFolder folder;
  std::string kanji;
  for (unsigned long code = 0x6F22; code < 0x6F22 + 40; ++code) kanji += Utf8(code);
  const std::string parent = MakeFolder(folder / (kanji + "\\" + kanji));
  const std::string deepest = MakeFolder(parent + "\\" + kanji);
  ASSERT_GT(deepest.size(), 360u);  // bytes in UTF-8; in code page 932 over 260
  // A user's document named like the index of a path cut inside the last folder name.
  const std::string cut_index = parent + "\\" + kanji.substr(0, 37 * 3) + ".html";
  WriteDocument(cut_index, 2009, 3, 5, 12, 0, 0, "a user's document");
  const std::string program = InstallProgram(deepest);
  WriteDocument(deepest + "\\\xE6\x96\x87\xE6\x9B\xB8.html", 2009, 3, 5, 12, 0, 0);  // 文書

  const RunResult result = RunProgram(program, "C:\\");
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadIndex(deepest + "\\pageindex.html"),
            (std::vector<IndexLine>{{"05/03/2009", "\xE6\x96\x87\xE6\x9B\xB8.html", "\xE6\x96\x87\xE6\x9B\xB8.html"}}));
  EXPECT_EQ(ReadWholeFile(cut_index), "a user's document");
}

TEST(JapaneseLocale, ReportsInTheConsoleCodePageWithoutTheIdeographicFullStop) {
  TempFolder folder;
  // 表紙, and "アクセスが拒否されました" without its "。", in code page 932.
  EXPECT_EQ(ReportBesideAFolderNamedLikeTheIndex(MakeFolder(folder / "\xE8\xA1\xA8\xE7\xB4\x99")),
            ".\r\nCannot create file \"" + folder.path() + "\\\x95\x5C\x8E\x86\\pageindex.html\". "
            "\x83\x41\x83\x4E\x83\x5A\x83\x58\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD"
            ".\r\n\r\n");
}

// Under de_DE: the console's code page is 850, where é is 0x82.
TEST(GermanLocale, ReportsInTheConsoleCodePage) {
  TempFolder folder;
  EXPECT_EQ(ReportBesideAFolderNamedLikeTheIndex(MakeFolder(folder / "Caf\xC3\xA9")),
            ".\r\nCannot create file \"" + folder.path() + "\\Caf\x82\\pageindex.html\". "
            "Zugriff verweigert.\r\n\r\n");
}

// Under TZ=Europe/Berlin: each date takes the offset in force at its time, whatever
// the offset is today.
TEST(BerlinTime, DatesTakeTheOffsetInForceAtTheirTime) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "summer-night.html", 2021, 7, 1, 22, 30, 0);  // 00:30 CEST, 2 July
  WriteDocument(folder / "summer-evening.html", 2021, 7, 1, 21, 30, 0);  // 23:30 CEST
  WriteDocument(folder / "winter-night.html", 2021, 1, 1, 23, 30, 0);  // 00:30 CET, 2 January
  const RunResult result = RunProgram(program, folder.path());
  EXPECT_EQ(result.exit_status, 0u) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            Line("02/07/2021", "summer-night.html") + Line("01/07/2021", "summer-evening.html") +
                Line("02/01/2021", "winter-night.html"));
}

}  // namespace
