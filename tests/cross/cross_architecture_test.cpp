// The program built for another architecture, run on the same folders as this
// machine's build: it must write the same index, byte for byte. PAGEINDEX_TARGET_BUILD
// names the other architecture's build folder, which holds its program and
// `target-run`, the command that runs a program of it here.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "index_lines.h"
#include "test_folder.h"
#include "test_shell.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kYear2040 = 2208988800;  // 2040-01-01 00:00:00 UTC

void SetTimes(const std::string& path, std::int64_t access, std::int64_t modification) {
  const timespec times[2] = {{static_cast<std::time_t>(access), 0},
                             {static_cast<std::time_t>(modification), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The names of an index's documents, in its order.
std::vector<std::string> ListedNames(const std::string& index) {
  std::vector<std::string> names;
  const auto lines = ReadIndexLines(index);
  EXPECT_TRUE(lines) << "not an index";
  if (lines) {
    for (const IndexLine& line : *lines) names.push_back(line.name);
  }
  return names;
}

std::string TargetBuild() {
  const char* build = std::getenv("PAGEINDEX_TARGET_BUILD");
  return build == nullptr ? std::string() : build;
}

// The index that `program` writes in `folder`, run from its copy there, which is
// dated `program_time` when one is given.
std::string IndexWrittenBy(const std::string& program, const std::vector<std::string>& launcher,
                           const TempFolder& folder, const std::vector<std::string>& environment,
                           std::optional<std::int64_t> program_time) {
  const std::string copy = folder / "pageindex";
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0755);
  if (program_time) SetTimes(copy, *program_time, *program_time);
  fs::remove(folder / "pageindex.html");
  std::vector<std::string> command = launcher;
  command.push_back(copy);
  const RunResult result =
      RunProgram(command.front(), {command.begin() + 1, command.end()}, environment, folder.path());
  EXPECT_EQ(result.exit_status, 0) << program << ": " << result.err;
  return ReadWholeFile(folder / "pageindex.html");
}

// The index this machine's build writes in `folder`, once the other architecture's
// build has been found to write the same.
std::string SameIndexOfBoth(const TempFolder& folder, const std::vector<std::string>& environment,
                            std::optional<std::int64_t> program_time = std::nullopt) {
  const std::string native =
      IndexWrittenBy(PAGEINDEX_BINARY, {}, folder, environment, program_time);
  const std::string build = TargetBuild();
  EXPECT_FALSE(build.empty()) << "PAGEINDEX_TARGET_BUILD names no build";
  if (build.empty()) return native;
  const std::string target = IndexWrittenBy(build + "/pageindex", {build + "/target-run"}, folder,
                                            environment, program_time);
  EXPECT_EQ(target, native) << environment[1] << " " << environment[2];
  return native;
}

TEST(CrossArchitecture, DatesFrom1900To2108AreClampedAlike) {
  TempFolder folder;
  const std::pair<const char*, std::int64_t> documents[] = {
      {"t1900.html", -2208988800},  // 1900-01-01 00:00:00: before 1901, clamped to 1980
      {"t1970.html", 0},           {"t1979.html", 315532799},  // 1979-12-31 23:59:59
      {"t2038a.html", 2147483647},  // 2038-01-19 03:14:07, the last second of 32 bits
      {"t2038b.html", 2147483648}, {"t2040.html", kYear2040},
      {"t2100.html", 4107585600},  // 2100-03-01 12:00:00
      {"t2107.html", 4354819198},  // 2107-12-31 23:59:58, the last time listed as it is
      {"t2108.html", 4354819200},  // 2108-01-01 00:00:00: clamped to 2107
  };
  for (const auto& [name, time] : documents) WriteDocument(folder / name, "x", time);
  // Examining a document fetches its access time too.
  WriteDocument(folder / "read2040.html", "x", kMarch2009);
  SetTimes(folder / "read2040.html", kYear2040, kMarch2009);

  EXPECT_EQ(SameIndexOfBoth(folder, TestEnvironment("C.UTF-8", "UTC0")),
            Line("31/12/2107", "t2108.html") + Line("31/12/2107", "t2107.html") +
                Line("01/03/2100", "t2100.html") + Line("01/01/2040", "t2040.html") +
                Line("19/01/2038", "t2038b.html") + Line("19/01/2038", "t2038a.html") +
                Line("05/03/2009", "read2040.html") + Line("01/01/1980", "t1979.html") +
                Line("01/01/1980", "t1970.html") + Line("01/01/1980", "t1900.html"));
  // A zone's rules past 2038 come from the zone file's closing rule.
  SameIndexOfBoth(folder, TestEnvironment("de_DE.UTF-8", "Europe/Berlin"));
}

TEST(CrossArchitecture, TheProgramsOwnFileMayBeDatedPast2038) {
  TempFolder folder;
  WriteDocument(folder / "doc.html", "x", kMarch2009);
  // The program examines its own file at every start.
  EXPECT_EQ(SameIndexOfBoth(folder, TestEnvironment(), kYear2040), Line("05/03/2009", "doc.html"));
}

TEST(CrossArchitecture, ADocumentOfThreeGibibytesIsListed) {
  TempFolder folder;
  const std::string big = folder / "big.html";
  const int file = open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  // Sparse: it takes no room on the disk.
  EXPECT_EQ(ftruncate(file, off_t{3} << 30), 0);
  close(file);
  SetTimes(big, kMarch2009, kMarch2009);
  WriteDocument(folder / "small.html", "x", kMarch2009 - 86400);
  EXPECT_EQ(SameIndexOfBoth(folder, TestEnvironment()),
            Line("05/03/2009", "big.html") + Line("04/03/2009", "small.html"));
}

TEST(CrossArchitecture, DocumentsOfOneTimeAreOrderedByTheLocalesCollation) {
  TempFolder folder;
  // Letters that English and Swedish order differently, case, and names that share a
  // long stem, whose order the collation keys' last bytes decide.
  for (const char* name : {"z", "\xC3\xA4", "\xC3\x84x", "a", "B", "b", "\xC3\xB6", "o", "\xC3\xA5",
                           "\xC3\xA9", "e", "w", "v", "a\xFF"}) {
    WriteDocument(folder / (std::string(name) + ".html"), "x", kMarch2009);
  }
  const std::string stem = "\xC3\xB6" + std::string(199, 'k');
  for (int i = 0; i < 3000; ++i) {
    std::string name = stem + std::to_string(10000 + i * 7 % 3000) + ".html";
    if (i % 3 == 0) name[2] = 'K';
    WriteDocument(folder / name, "", kMarch2009);
  }
  const std::string english = SameIndexOfBoth(folder, TestEnvironment("en_US.UTF-8"));
  const std::string swedish = SameIndexOfBoth(folder, TestEnvironment("sv_SE.UTF-8"));
  // Both locales were in effect: they order these names differently.
  EXPECT_NE(ListedNames(english), ListedNames(swedish));
}

TEST(CrossArchitecture, TheDateSeparatorIsTheLocales) {
  TempFolder folder;
  WriteDocument(folder / "doc.html", "x", kMarch2009);
  const std::pair<const char*, const char*> cases[] = {
      {"C.UTF-8", "05/03/2009"},
      {"en_US.UTF-8", "05/03/2009"},
      {"de_DE.UTF-8", "05.03.2009"},
      {"sv_SE.UTF-8", "05-03-2009"},
  };
  for (const auto& [locale, date] : cases) {
    EXPECT_EQ(SameIndexOfBoth(folder, TestEnvironment(locale)), Line(date, "doc.html")) << locale;
  }
}

}  // namespace
