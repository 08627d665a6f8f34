// The Windows build of the program, copied into fresh folders and run as a user
// would, through the Windows API (under Wine on the build machine).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "index_lines.h"
#include "test_folder.h"
#include "test_win32.h"

namespace {

// `text` in the given code page.
std::string Encoded(const std::string& text, UINT code_page) {
  const std::wstring wide = Wide(text);
  std::string encoded(2 * wide.size(), '\0');
  encoded.resize(static_cast<std::size_t>(
      WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), encoded.data(),
                          static_cast<int>(encoded.size()), nullptr, nullptr)));
  return encoded;
}

// Runs the program from `working_folder` as a user would, with arguments that it ignores.
RunResult RunAsAUser(const std::string& program, const std::string& working_folder) {
  return RunProgram(program, {"ignored", "arguments"}, TestEnvironment(), working_folder);
}

// One line of an index as a reader meets it: the date, the name of the file the
// link opens, and the name the link shows.
using ShownLine = std::array<std::string, 3>;

// The lines of the index at `path`; a byte that belongs to no line is a failure.
std::vector<ShownLine> ReadIndex(const std::string& path) {
  const auto lines = ReadIndexLines(ReadWholeFile(path));
  if (!lines) {
    ADD_FAILURE() << "not an index: " << ReadWholeFile(path);
    return {};
  }
  std::vector<ShownLine> shown;
  for (const IndexLine& line : *lines) shown.push_back({line.date, line.name, line.text});
  return shown;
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

// Runs the program installed in `folder` beside a folder named like its index.
RunResult RunBesideAFolderNamedLikeTheIndex(const std::string& folder) {
  const std::string program = InstallProgram(folder);
  MakeFolder(folder + "\\pageindex.html");
  return RunAsAUser(program, "C:\\");
}

// A reader such as an editor that opens the index without sharing its deletion.
HANDLE HoldWithoutSharingDeletion(const std::string& path) {
  const HANDLE file = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  return file;
}

// Starts the program in `folder`, suspended if asked, its output going nowhere.
PROCESS_INFORMATION StartProgram(const std::string& program, const std::string& folder,
                                 bool suspended) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Wide(program) + L"\"";
  // Wine has refused a start on a busy machine, once in some fifty runs of the test;
  // the start is the test's own step, not the program's, so it tries again.
  bool started = false;
  for (int attempt = 0; attempt < 10 && !started; ++attempt) {
    if (attempt > 0) Sleep(100);
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                             suspended ? CREATE_SUSPENDED : 0, nullptr, Wide(folder).c_str(),
                             &startup, &process) != 0;
  }
  EXPECT_TRUE(started) << "error " << GetLastError();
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

TEST(WindowsEndToEnd, AKilledRunLeavesTheOldOrTheNewIndexAndTheNextRunCleansUp) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocuments(folder, 300);
  ASSERT_EQ(RunAsAUser(program, folder.path()).exit_status, 0);
  const std::string old_index = ReadWholeFile(folder / "pageindex.html");
  WriteDocument(folder / "newest.html", "x", UtcTime(2010, 1, 1, 12));
  const std::vector<std::string> names = VisibleNames(folder.path());
  ASSERT_EQ(RunAsAUser(program, folder.path()).exit_status, 0);
  const std::string new_index = ReadWholeFile(folder / "pageindex.html");

  // Killed after fixed delays, and once while it waits to replace an index that a
  // reader holds: right after its temporary file appears.
  const int delays[] = {0, 10, 20, 40, 80, 160, 320, -1};
  int old_seen = 0, new_seen = 0, left = 0;
  for (const int delay : delays) {
    WriteDocument(folder / "pageindex.html", old_index, UtcTime(2009, 1, 1, 0, 0, 0));
    const HANDLE reader =
        delay < 0 ? HoldWithoutSharingDeletion(folder / "pageindex.html") : nullptr;
    const PROCESS_INFORMATION process = StartProgram(program, folder.path(), false);
    if (delay >= 0) {
      Sleep(static_cast<DWORD>(delay));
    } else {
      while (Temporaries(folder.path()) == 0 &&
             WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      }
    }
    TerminateProcess(process.hProcess, 9);
    AwaitExit(process);
    if (reader != nullptr) CloseHandle(reader);
    const std::string index = ReadWholeFile(folder / "pageindex.html");
    EXPECT_TRUE(index == old_index || index == new_index)
        << delay << " ms: " << index.size() << " bytes";
    index == old_index ? ++old_seen : ++new_seen;
    int temporaries = 0;
    EXPECT_EQ(VisibleNames(folder.path(), &temporaries), names) << delay;
    left += temporaries;
    ASSERT_EQ(RunAsAUser(program, folder.path()).exit_status, 0);
    EXPECT_EQ(Temporaries(folder.path()), 0) << delay;
  }
  std::printf("old index %d, new index %d, temporary files left %d\n", old_seen, new_seen, left);
  EXPECT_GE(left, 1);  // at least the kill while the reader held the index
}

TEST(WindowsEndToEnd, RunsStartedTogetherEachSucceedAndLeaveOneRunsIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocuments(folder, 100);
  ASSERT_EQ(RunAsAUser(program, folder.path()).exit_status, 0);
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
  WriteDocument(folder / "doc.html", "x", UtcTime(2009, 3, 5, 12));
  ASSERT_EQ(RunAsAUser(program, folder.path()).exit_status, 0);
  const std::string old_index = ReadWholeFile(folder / "pageindex.html");
  WriteDocument(folder / "later.html", "x", UtcTime(2010, 3, 5, 12));

  const HANDLE reader = HoldWithoutSharingDeletion(folder / "pageindex.html");
  const RunResult result = RunAsAUser(program, folder.path());
  CloseHandle(reader);
  EXPECT_EQ(result.exit_status, 1);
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
  WriteDocument(folder / "doc.html", "x", UtcTime(2009, 3, 5, 12));
  ASSERT_EQ(RunAsAUser(program, folder.path()).exit_status, 0);
  WriteDocument(folder / "later.html", "x", UtcTime(2010, 3, 5, 12));

  HANDLE reader = HoldWithoutSharingDeletion(folder / "pageindex.html");
  const PROCESS_INFORMATION run = StartProgram(program, folder.path(), false);
  // The reader lets go a moment after the run has made its temporary file.
  while (Temporaries(folder.path()) == 0 && WaitForSingleObject(run.hProcess, 0) == WAIT_TIMEOUT) {
  }
  Sleep(300);
  CloseHandle(reader);
  EXPECT_EQ(AwaitExit(run), 0u);
  EXPECT_EQ(
      ReadWholeFile(folder / "pageindex.html"),
      Line(Date("05", "03", "2010"), "later.html") + Line(Date("05", "03", "2009"), "doc.html"));
  EXPECT_EQ(Temporaries(folder.path()), 0);
}

// The attributes a user sets on the index stay; the archive attribute is set, as on any
// file just written, so that a backup takes the new index.
TEST(WindowsEndToEnd, AReplacedIndexKeepsTheOldOnesAttributes) {
  constexpr DWORD kKept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attribute_sets[] = {
      FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_NORMAL,
      FILE_ATTRIBUTE_HIDDEN,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
  };
  for (const DWORD attributes : attribute_sets) {
    TempFolder folder;
    const std::string program = InstallProgram(folder);
    WriteDocument(folder / "doc.html", "x", UtcTime(2009, 3, 5, 12));
    const std::wstring index = SystemPath(folder / "pageindex.html");
    WriteDocument(folder / "pageindex.html", "old index", UtcTime(2009, 3, 5, 12));
    ASSERT_TRUE(SetFileAttributesW(index.c_str(), attributes));
    const DWORD old = GetFileAttributesW(index.c_str());
    const RunResult result = RunAsAUser(program, folder.path());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line(Date("05", "03", "2009"), "doc.html"));
    EXPECT_EQ(GetFileAttributesW(index.c_str()), (old & kKept) | FILE_ATTRIBUTE_ARCHIVE)
        << std::hex << attributes;
  }
}

// The SID of the user the tests run as, in the security descriptor language.
std::string UserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  LPWSTR text = nullptr;
  const bool found =
      GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  CloseHandle(token);
  EXPECT_TRUE(found) << "error " << GetLastError();
  if (!found) return {};
  const std::string sid = Narrow(text);
  LocalFree(text);
  return sid;
}

// The owner, group and DACL of the file at `path` as the system reports them, in the
// security descriptor language; the DACL's flags say whether it is protected from
// inheritance.
std::string SecurityOf(const std::string& path) {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD size = 0;
  GetFileSecurityW(SystemPath(path).c_str(), kParts, nullptr, 0, &size);
  std::vector<BYTE> descriptor(size);
  LPWSTR text = nullptr;
  if (!GetFileSecurityW(SystemPath(path).c_str(), kParts, descriptor.data(), size, &size) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                            kParts, &text, nullptr)) {
    ADD_FAILURE() << "no security descriptor of " << path << ": error " << GetLastError();
    return {};
  }
  const std::string security = Narrow(text);
  LocalFree(text);
  return security;
}

// Sets the DACL of the file at `path` from its text in the security descriptor language.
bool SetDacl(const std::string& path, const std::string& dacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(dacl).c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  const bool set =
      SetFileSecurityW(SystemPath(path).c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
  LocalFree(descriptor);
  return set;
}

// Whether the security descriptor of the file at `path` can be read. Windows always lets
// the owner read it; Wine, which keeps a DACL as the file's Unix bits, cannot open a file
// that its Unix user may not read, unless that user is root.
bool SecurityReadable(const std::string& path) {
  DWORD size = 0;
  GetFileSecurityW(SystemPath(path).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// The size of the file at `path`, which needs no permission to read it.
std::uint64_t SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data));
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// The DACL that a user sets on the index stays the new index's, with its protection from
// inheritance; where there was no index, the new one gets what the folder gives any new
// file. Under Wine a DACL stands for the file's permission bits: only the users and rights
// those can hold are kept, and Wine reports no DACL as protected.
TEST(WindowsEndToEnd, AReplacedIndexKeepsTheOldOnesSecurityDescriptor) {
  const std::string user = UserSid();
  ASSERT_FALSE(user.empty());
  struct Case {
    const char* what;
    std::string dacl;  // none: no old index
  };
  const Case cases[] = {
      {"no old index", ""},
      {"the owner's alone", "D:P(A;;FA;;;SY)(A;;FA;;;" + user + ")"},
      {"anyone may change it", "D:(A;;FA;;;WD)"},
      {"the owner may write but not read it", "D:P(A;;FA;;;SY)(A;;FW;;;" + user + ")"},
      {"anyone may write but not read it", "D:AI(A;;FA;;;SY)(A;;FA;;;" + user + ")(A;;FW;;;WD)"},
  };
  const std::string expected = Line(Date("05", "03", "2009"), "doc.html");
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string program = InstallProgram(folder);
    WriteDocument(folder / "doc.html", "x", UtcTime(2009, 3, 5, 12));
    // What the folder gives a new file.
    WriteDocument(folder / "new.txt", "", UtcTime(2009, 3, 5, 12));
    const std::string folder_default = SecurityOf(folder / "new.txt");
    const std::string index = folder / "pageindex.html";
    std::string old = folder_default;
    if (!c.dacl.empty()) {
      WriteDocument(index, "old index", UtcTime(2009, 3, 5, 12));
      ASSERT_TRUE(SetDacl(index, c.dacl)) << c.what << ": error " << GetLastError();
      if (!SecurityReadable(index)) {
        // Wine run by a user: the old index's permissions cannot be read, so it stays
        // and the run is refused. Nor can Wine remove the file: it stays in the prefix's
        // temporary folder, where no later test takes its folder's name.
        const RunResult result = RunAsAUser(program, folder.path());
        EXPECT_EQ(result.exit_status, 1) << c.what;
        EXPECT_NE(result.err.find("EFCreateError"), std::string::npos) << c.what << result.err;
        EXPECT_EQ(SizeOf(index), std::string("old index").size()) << c.what;
        continue;
      }
      old = SecurityOf(index);
      ASSERT_NE(old, folder_default) << c.what << ": the system kept no DACL of its own";
    }
    const RunResult result = RunAsAUser(program, folder.path());
    EXPECT_EQ(result.exit_status, 0) << c.what << ": " << result.err;
    EXPECT_EQ(SizeOf(index), expected.size()) << c.what << ": not replaced";
    EXPECT_EQ(SecurityOf(index), old) << c.what;
    EXPECT_EQ(Temporaries(folder.path()), 0) << c.what;
  }
}

// A second name of the index (a snapshot by hard links) keeps the old bytes.
TEST(WindowsEndToEnd, AnIndexThatAnotherNameAlsoLinksIsReplaced) {
  TempFolder folder;
  TempFolder snapshot;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", "x", UtcTime(2009, 3, 5, 12));
  WriteDocument(folder / "pageindex.html", "old index", UtcTime(2009, 3, 5, 12));
  ASSERT_TRUE(CreateHardLinkW(SystemPath(snapshot / "pageindex.html").c_str(),
                              SystemPath(folder / "pageindex.html").c_str(), nullptr));
  const RunResult result = RunAsAUser(program, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line(Date("05", "03", "2009"), "doc.html"));
  EXPECT_EQ(ReadWholeFile(snapshot / "pageindex.html"), "old index");
}

TEST(WindowsEndToEnd, TheIndexIsNeverListedWhateverTheCaseOfItsName) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "PageIndex.HTML", "old index", UtcTime(2009, 3, 5, 12));
  WriteDocument(folder / "doc.html", "x", UtcTime(2009, 3, 5, 12));
  ASSERT_EQ(RunAsAUser(program, folder.path()).exit_status, 0);
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line(Date("05", "03", "2009"), "doc.html"));
}

// The suites below run in one locale or time zone each, which CTest sets.

// Under en_US: the ANSI code page is 1252, which holds none of these names but café.
TEST(WesternLocale, NamesOutsideTheCodePageAreListedAndOpenTheirDocuments) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  const std::vector<std::pair<std::string, int>> dated = {
      {"\xD0\x94\xD0\xBE\xD0\xBC.html", 2001},  // Дом
      {"\xCF\x89mega.html", 2002},              // ωmega
      {"\xE8\xA1\xA8\xE7\xB4\x99.html", 2003},  // 表紙
      {"caf\xC3\xA9.html", 2004}};              // café
  for (const auto& [name, year] : dated) WriteDocument(folder / name, "x", UtcTime(year, 1, 1, 12));
  // Look-alikes at one time: ő beside o, fullwidth １ beside 1, and emoji.
  const std::vector<std::string> look_alikes = {"\xC5\x91.html", "o.html", "\xEF\xBC\x91.html",
                                                "1.html"};
  const std::vector<std::string> emoji = {"\xF0\x9F\x98\x80.html", "\xF0\x9F\x98\x81.html",
                                          "\xF0\x9F\x98\x82.html", "\xF0\x9F\x99\x82.html"};
  for (const std::string& name : look_alikes)
    WriteDocument(folder / name, "x", UtcTime(2005, 1, 1, 12));
  for (const std::string& name : emoji) WriteDocument(folder / name, "x", UtcTime(2006, 1, 1, 12));

  const RunResult result = RunAsAUser(program, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  std::vector<ShownLine> expected;
  for (const std::string& name : SameTimeOrder(emoji))
    expected.push_back({"01/01/2006", name, name});
  for (const std::string& name : SameTimeOrder(look_alikes))
    expected.push_back({"01/01/2005", name, name});
  for (auto it = dated.rbegin(); it != dated.rend(); ++it) {
    expected.push_back({"01/01/" + std::to_string(it->second), it->first, it->first});
  }
  EXPECT_EQ(ReadIndex(folder / "pageindex.html"), expected);
}

TEST(WesternLocale, ThePageGivesNamesInAsciiAlone) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "\xD0\x94\xD0\xBE\xD0\xBC.html", "x", UtcTime(2001, 1, 1, 12));  // Дом
  WriteDocument(folder / "\xE8\xA1\xA8\xE7\xB4\x99.html", "x", UtcTime(2002, 1, 1, 12));  // 表紙
  WriteDocument(folder / "\xF0\x9F\x98\x80.html", "x", UtcTime(2003, 1, 1, 12));          // 😀
  WriteDocument(folder / "\xC5\x91.html", "x", UtcTime(2004, 1, 1, 12));                  // ő
  const RunResult result = RunAsAUser(program, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(
      ReadWholeFile(folder / "pageindex.html"),
      "01/01/2004 <a href=\"%C5%91.html\">&#337;.html</a><br>\r\n"
      "01/01/2003 <a href=\"%F0%9F%98%80.html\">&#128512;.html</a><br>\r\n"
      "01/01/2002 <a href=\"%E8%A1%A8%E7%B4%99.html\">&#34920;&#32025;.html</a><br>\r\n"
      "01/01/2001 <a href=\"%D0%94%D0%BE%D0%BC.html\">&#1044;&#1086;&#1084;.html</a><br>\r\n");
}

TEST(WesternLocale, RunsInAFolderOutsideTheCodePage) {
  TempFolder folder;
  // Документы
  const std::string documents = MakeFolder(
      folder / "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B");
  const std::string program = InstallProgram(documents);
  WriteDocument(documents + "\\\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.html", "x",
                UtcTime(2009, 3, 5, 12));  // отчёт
  const RunResult result = RunAsAUser(program, "C:\\");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadIndex(documents + "\\pageindex.html"),
            (std::vector<ShownLine>{{"05/03/2009", "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.html",
                                     "\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82.html"}}));
}

// Under ja_JP: the ANSI code page is 932, in which each of these characters has
// 0x5C ("\") as its second byte.
TEST(JapaneseLocale, NamesWithABackslashByteInTheCodePageOpenTheirDocuments) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  const std::vector<std::string> names = {"\xE8\xA1\xA8\xE7\xB4\x99.html",  // 表紙
                                          "\xE3\x82\xBD.html",              // ソ
                                          "\xE8\x83\xBD.html",              // 能
                                          "\xE4\xBA\x88.html",              // 予
                                          "\xE5\x8D\x81.html"};             // 十
  const char* const days[] = {"01", "02", "03", "04", "05"};
  std::vector<ShownLine> expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(Encoded(names[i], 932)[1], '\\') << names[i];
    WriteDocument(folder / names[i], "x", UtcTime(2009, 3, static_cast<int>(i) + 1, 12));
    expected.push_back({std::string(days[i]) + "/03/2009", names[i], names[i]});
  }
  std::reverse(expected.begin(), expected.end());  // newest first
  const RunResult result = RunAsAUser(program, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadIndex(folder / "pageindex.html"), expected);
}

TEST(JapaneseLocale, WritesTheIndexBesideTheProgramInDeepKanjiFolders) {
  TempFolder folder;
  std::string kanji;
  for (unsigned long code = 0x6F22; code < 0x6F22 + 40; ++code)
    AppendUtf8(kanji, static_cast<char32_t>(code));
  const std::string parent = MakeFolder(folder / (kanji + "\\" + kanji));
  const std::string deepest = MakeFolder(parent + "\\" + kanji);
  ASSERT_GT(deepest.size(), 360u);  // bytes in UTF-8; in code page 932 over 260
  // A user's document named like the index of a path cut inside the last folder name.
  const std::string cut_index = parent + "\\" + kanji.substr(0, 37 * 3) + ".html";
  WriteDocument(cut_index, "a user's document", UtcTime(2009, 3, 5, 12));
  const std::string program = InstallProgram(deepest);
  WriteDocument(deepest + "\\\xE6\x96\x87\xE6\x9B\xB8.html", "x", UtcTime(2009, 3, 5, 12));  // 文書

  const RunResult result = RunAsAUser(program, "C:\\");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadIndex(deepest + "\\pageindex.html"),
            (std::vector<ShownLine>{
                {"05/03/2009", "\xE6\x96\x87\xE6\x9B\xB8.html", "\xE6\x96\x87\xE6\x9B\xB8.html"}}));
  EXPECT_EQ(ReadWholeFile(cut_index), "a user's document");
}

TEST(JapaneseLocale, ReportsInTheConsoleCodePageWithoutTheIdeographicFullStop) {
  TempFolder folder;
  // 表紙, and "アクセスが拒否されました" without its "。", in code page 932.
  ExpectReport(RunBesideAFolderNamedLikeTheIndex(MakeFolder(folder / "\xE8\xA1\xA8\xE7\xB4\x99")),
               "EFCreateError",
               "Cannot create file \"" + folder.path() +
                   "\\\x95\x5C\x8E\x86\\pageindex.html\". "
                   "\x83\x41\x83\x4E\x83\x5A\x83\x58\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82"
                   "\xDC\x82\xB5\x82\xBD"
                   ".");
}

// Under de_DE: the console's code page is 850, where é is 0x82.
TEST(GermanLocale, ReportsInTheConsoleCodePage) {
  TempFolder folder;
  ExpectReport(
      RunBesideAFolderNamedLikeTheIndex(MakeFolder(folder / "Caf\xC3\xA9")), "EFCreateError",
      "Cannot create file \"" + folder.path() + "\\Caf\x82\\pageindex.html\". Zugriff verweigert.");
}

// Under TZ=Europe/Berlin: each date takes the offset in force at its time, whatever
// the offset is today.
TEST(BerlinTime, DatesTakeTheOffsetInForceAtTheirTime) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "summer-night.html", "x",
                UtcTime(2021, 7, 1, 22, 30, 0));  // 00:30 CEST, 2 July
  WriteDocument(folder / "summer-evening.html", "x", UtcTime(2021, 7, 1, 21, 30, 0));  // 23:30 CEST
  WriteDocument(folder / "winter-night.html", "x",
                UtcTime(2021, 1, 1, 23, 30, 0));  // 00:30 CET, 2 January
  const RunResult result = RunAsAUser(program, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
            Line("02/07/2021", "summer-night.html") + Line("01/07/2021", "summer-evening.html") +
                Line("02/01/2021", "winter-night.html"));
}

// A document and the moment it changed, in seconds since 1970, UTC.
struct Changed {
  const char* name;
  std::int64_t time;
};

// Expects the index of `documents` to be `index`, in the time zone the suite runs in.
void ExpectIndexOf(const std::vector<Changed>& documents, const std::string& index) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  for (const Changed& document : documents)
    WriteDocument(folder / document.name, "x", document.time);
  const RunResult result = RunAsAUser(program, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), index);
}

// Wine takes its time zone from the host's TZ: documents changed around a fall-back stand
// in the order they changed, though the local clock repeats.
TEST(BerlinTime, NewestFirstWhenTheClocksGoBack) {
  // 02:30 summer time, then 02:10 and 02:40 winter time.
  ExpectIndexOf(
      {{"a.html", UtcTime(2025, 10, 26, 0, 30)},
       {"b.html", UtcTime(2025, 10, 26, 1, 10)},
       {"c.html", UtcTime(2025, 10, 26, 1, 40)}},
      Line("26/10/2025", "c.html") + Line("26/10/2025", "b.html") + Line("26/10/2025", "a.html"));
  // An hour apart, both 02:30:10 on the clock; the older has the greater name.
  ExpectIndexOf(
      {{"b.html", UtcTime(2025, 10, 26, 0, 30, 10)}, {"a.html", UtcTime(2025, 10, 26, 1, 30, 10)}},
      Line("26/10/2025", "a.html") + Line("26/10/2025", "b.html"));
}

// Under TZ=America/New_York: 01:30 daylight time, then 01:10 standard time.
TEST(NewYorkTime, NewestFirstWhenTheClocksGoBack) {
  ExpectIndexOf(
      {{"old.html", UtcTime(2025, 11, 2, 5, 30)}, {"new.html", UtcTime(2025, 11, 2, 6, 10)}},
      Line("02/11/2025", "new.html") + Line("02/11/2025", "old.html"));
}

// Under TZ=Australia/Lord_Howe: back by half an hour, 01:50 then 01:35, in 2026. Wine
// has this zone's change of 2025 a day early, on 5 April (where 2026 has it), so that
// two documents of 6 April 2025 are half an hour apart on its clock too.
TEST(LordHoweTime, NewestFirstWhenTheClocksGoBack) {
  ExpectIndexOf(
      {{"old.html", UtcTime(2026, 4, 4, 14, 50)}, {"new.html", UtcTime(2026, 4, 4, 15, 5)}},
      Line("05/04/2026", "new.html") + Line("05/04/2026", "old.html"));
}

}  // namespace
