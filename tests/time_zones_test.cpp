// Every zone of the machine's time zone database, every change of its offset from 1980
// to 2040: the real program, run with that zone in TZ, must list the documents changed
// around each change newest first by the moment they changed, and show each one's date
// as the local clock read it then.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_folder.h"
#include "test_shell.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kZoneInfo = "/usr/share/zoneinfo";

// The zones of the database: every file of compiled zone data (it starts with "TZif")
// below kZoneInfo, by name, but posix/ and right/ (every zone again, the latter counting
// leap seconds into the clock) and files whose bytes an earlier name already has (links
// and the old names of zones).
std::vector<std::string> Zones() {
  std::map<std::string, std::string> by_contents;  // contents -> first name
  for (auto it = fs::recursive_directory_iterator(kZoneInfo);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), kZoneInfo).string();
    if (it->is_directory() && (name == "posix" || name == "right")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->is_symlink()) continue;
    std::string contents(it->file_size(), '\0');
    std::ifstream(it->path(), std::ios::binary).read(contents.data(), std::ssize(contents));
    if (!contents.starts_with("TZif") || name == "localtime" || name == "posixrules") continue;
    auto [place, added] = by_contents.emplace(contents, name);
    if (!added && name < place->second) place->second = name;
  }
  std::vector<std::string> zones;
  for (const auto& [contents, name] : by_contents) zones.push_back(name);
  std::sort(zones.begin(), zones.end());
  return zones;
}

// Puts `zone` in force for this process's own local times.
void UseZone(const std::string& zone) {
  setenv("TZ", zone.c_str(), 1);
  tzset();
}

long OffsetAt(std::int64_t seconds) {
  const std::time_t time = seconds;
  std::tm local{};
  localtime_r(&time, &local);
  return local.tm_gmtoff;
}

// A change of the zone's offset from UTC: the first second of the new offset.
struct Change {
  std::int64_t at;
  long before;
  long after;
};

// The changes of the offset in force from 1980 to 2040. The zone is read day by day, and
// each change found between two days is narrowed down to its second; no zone changes its
// offset twice within a day in these years.
std::vector<Change> Changes() {
  constexpr std::int64_t kDay = 86400;
  const std::int64_t end = UtcTime(2041, 1, 1);
  std::vector<Change> changes;
  std::int64_t from = UtcTime(1980, 1, 1);
  long offset = OffsetAt(from);
  while (from < end) {
    const std::int64_t to = from + kDay;
    if (OffsetAt(to) == offset) {
      from = to;
      continue;
    }
    std::int64_t low = from, high = to;  // the offset at low is `offset`, at high another
    while (high - low > 1) {
      const std::int64_t middle = low + (high - low) / 2;
      (OffsetAt(middle) == offset ? low : high) = middle;
    }
    const long after = OffsetAt(high);
    changes.push_back({high, offset, after});
    from = high;
    offset = after;
  }
  return changes;
}

// The moments documents changed around `change`: the last even second before it and its
// first; where the clocks go back by some minutes, also the moments those minutes
// apart, on either side of it, that the local clock shows alike.
std::vector<std::int64_t> MomentsAround(const Change& change) {
  std::vector<std::int64_t> moments = {change.at - 2, change.at};
  if (change.after < change.before) {
    const std::int64_t half = (change.before - change.after) / 2;
    moments.push_back(change.at - half);
    moments.push_back(change.at + half);
  }
  return moments;
}

// The date the program shows for a document changed at `seconds`, in the zone in force.
std::string ShownDate(std::int64_t seconds) {
  const std::time_t time = seconds;
  std::tm local{};
  localtime_r(&time, &local);
  if (local.tm_year + 1900 < 1980) return "01/01/1980";
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900);
  return text;
}

// Where two indexes part: the first line that differs, as listed and as expected.
std::string FirstDifference(const std::string& listed, const std::string& expected) {
  std::istringstream listed_lines(listed), expected_lines(expected);
  std::string listed_line, expected_line;
  for (int number = 1;; ++number) {
    const bool more_listed = static_cast<bool>(std::getline(listed_lines, listed_line));
    const bool more_expected = static_cast<bool>(std::getline(expected_lines, expected_line));
    if (listed_line != expected_line || more_listed != more_expected) {
      return "line " + std::to_string(number) + " is \"" + (more_listed ? listed_line : "") +
             "\", not \"" + (more_expected ? expected_line : "") + "\"";
    }
    if (!more_listed) return "no difference";
  }
}

// A fresh folder for the zones' documents, removed with them: on the memory's own file
// system (/dev/shm) where the machine has one, since each run syncs its index, which on
// a busy disk takes longer than all the rest; elsewhere in the temporary folder.
class ZonesFolder {
 public:
  ZonesFolder() {
    const fs::path parent = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    std::string pattern = (parent / "pageindex-zones-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ZonesFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ZonesFolder(const ZonesFolder&) = delete;
  ZonesFolder& operator=(const ZonesFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An empty document changed at `seconds`; one of the many a zone gets, so made in
// three system calls.
void WriteEmptyDocument(const std::string& path, std::int64_t seconds) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  const timespec times[2] = {{static_cast<std::time_t>(seconds), 0},
                             {static_cast<std::time_t>(seconds), 0}};
  if (file < 0 || futimens(file, times) != 0) ADD_FAILURE() << "cannot write " << path;
  if (file >= 0) close(file);
}

TEST(TimeZones, EveryZoneListsNewestFirstAcrossEveryChangeOfItsOffset) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::string> zones = Zones();
  ASSERT_NE(std::find(zones.begin(), zones.end(), "Europe/Berlin"), zones.end())
      << "no time zone database in " << kZoneInfo;

  const ZonesFolder folder;
  const std::string program = InstallProgram(folder.path());
  std::size_t change_count = 0, document_count = 0, failed_zones = 0;
  for (std::size_t index = 0; index < zones.size(); ++index) {
    const std::string& zone = zones[index];
    UseZone(zone);
    const std::vector<Change> changes = Changes();
    change_count += changes.size();
    if (zone == "Europe/Berlin") {
      const std::int64_t fall_back_2025 = UtcTime(2025, 10, 26, 1);
      EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
        return c.at == fall_back_2025;
      })) << "Berlin's clocks went back at 01:00 UTC on 26 October 2025";
    }
    // One document for each two-second step, whose order is then the moments' alone.
    std::set<std::int64_t> moments;
    for (const Change& change : changes) {
      for (const std::int64_t moment : MomentsAround(change)) moments.insert(moment - (moment & 1));
    }
    // Named so that their names run against their moments: where the program took two
    // of them for one time, it would order them by name, the older first.
    const std::string zone_folder = MakeFolder(folder.path() + "/zone-" + std::to_string(index));
    const std::string zone_program = zone_folder + "/pageindex";
    ASSERT_EQ(link(program.c_str(), zone_program.c_str()), 0) << zone_program;
    std::string expected;
    std::size_t countdown = moments.size();
    for (const std::int64_t moment : moments) {
      char name[32];
      std::snprintf(name, sizeof name, "d%06zu.html", countdown--);
      WriteEmptyDocument(zone_folder + "/" + name, moment);
      expected = Line(ShownDate(moment), name) + expected;
    }
    document_count += moments.size();

    const RunResult result =
        RunProgram(zone_program, {}, TestEnvironment("C.UTF-8", zone), zone_folder);
    EXPECT_EQ(result.exit_status, 0) << zone << ": " << result.err;
    const std::string listed = ReadWholeFile(zone_folder + "/pageindex.html");
    if (listed != expected) {
      ADD_FAILURE() << zone << ": " << FirstDifference(listed, expected);
      ++failed_zones;
    }
    fs::remove_all(zone_folder);
  }
  UseZone("UTC0");
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << zones.size() << " zones, " << change_count << " changes of offset from 1980 to "
            << "2040, " << document_count << " documents, " << seconds << " s; " << failed_zones
            << " zones listed out of order\n";
  EXPECT_GT(change_count, 10000u);
}

}  // namespace
