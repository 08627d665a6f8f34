// The index is always whole: a reader finds the old index or the new one at any
// moment, a run killed at any step or failing for any reason leaves the old one,
// runs that overlap leave one run's index, a successful run's index survives a power
// cut, and a power cut at any moment of a run leaves the old index or the new one.
// Real runs of the built program, real kills and real file systems.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "test_folder.h"
#include "test_shell.h"

namespace {

// Starts `count` runs of `program` at once: each waits on one pipe until all exist.
// Returns their exit statuses.
std::vector<int> RunTogether(const std::string& program, int count, const std::string& folder) {
  int gate[2];
  if (pipe(gate) != 0) throw std::runtime_error("pipe");
  std::vector<pid_t> children;
  std::vector<std::string> environment = TestEnvironment();
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      close(gate[1]);
      char byte = 0;
      while (read(gate[0], &byte, 1) < 0) {
      }
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      if (chdir(folder.c_str()) != 0) _exit(126);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);  // the end of the pipe lets them all go
  std::vector<int> statuses;
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  return statuses;
}

// The system calls of one run by name, with how often each is made, from a trace.
std::map<std::string, int> SystemCalls(const std::string& trace) {
  static const std::regex call("^[0-9]+ +([a-z0-9_]+)\\(");
  std::map<std::string, int> calls;
  std::istringstream lines(ReadWholeFile(trace));
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, match, call)) ++calls[match[1]];
  }
  return calls;
}

// The system calls of one run in the order made, each with how often it was made up to
// then (strace's `when`), from a trace: those from the first whose line holds `from` on.
std::vector<std::pair<std::string, int>> OrderedSystemCalls(const std::string& trace,
                                                            const std::string& from) {
  static const std::regex call("^[0-9]+ +([a-z0-9_]+)\\(");
  std::vector<std::pair<std::string, int>> calls;
  std::map<std::string, int> made;
  std::istringstream lines(ReadWholeFile(trace));
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_search(line, match, call)) continue;
    const int when = ++made[match[1]];
    if (calls.empty() && line.find(from) == std::string::npos) continue;
    calls.emplace_back(match[1], when);
  }
  return calls;
}

TEST(WholeIndex, ARunKilledAtAnySystemCallLeavesTheOldOrTheNewIndex) {
  // The release build runs this; a sanitized build's slower runs take over a minute.
#ifdef PAGEINDEX_SANITIZED
  GTEST_SKIP() << "some 900 traced runs of a sanitized build take over a minute";
#endif
  TempFolder folder;
  TempFolder elsewhere;
  const std::string program = InstallProgram(folder);
  // Fewer documents than a real folder, so that the some 700 runs take seconds.
  constexpr int kDocuments = 500;
  WriteDocuments(folder, kDocuments - 1);
  ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
  const std::string old_index = ReadWholeFile(folder / "pageindex.html");
  WriteDocument(folder / "newest.html", "x", kMarch2009 + 3 * kDocuments);
  const std::vector<std::string> names = VisibleNames(folder.path());

  // One run traced: every system call it makes, by name and count.
  const std::string trace = elsewhere / "trace";
  ASSERT_EQ(RunShell(Traced("-qq", trace, program), folder.path()).exit_status, 0);
  const std::string new_index = ReadWholeFile(folder / "pageindex.html");
  ASSERT_NE(new_index, old_index);
  const std::map<std::string, int> calls = SystemCalls(trace);
  int total = 0;
  for (const auto& [name, count] : calls) total += count;
  ASSERT_GT(total, kDocuments);

  int old_seen = 0, new_seen = 0, other = 0, left = 0;
  for (const auto& [name, count] : calls) {
    for (int when = 1; when <= count; ++when) {
      // Each kill starts from the old index.
      WriteDocument(folder / "pageindex.html", old_index, kMarch2009);
      const RunResult result = RunShell(Traced("-qq -e trace=" + name + " -e inject=" + name +
                                                   ":signal=SIGKILL:when=" + std::to_string(when),
                                               "/dev/null", program),
                                        folder.path());
      const std::string index = ReadWholeFile(folder / "pageindex.html");
      index == old_index ? ++old_seen : index == new_index ? ++new_seen : ++other;
      int temporaries = 0;
      EXPECT_EQ(VisibleNames(folder.path(), &temporaries), names) << name << " " << when;
      left += temporaries;
      EXPECT_TRUE(index == old_index || index == new_index)
          << name << " " << when << ": " << index.size();
      // The next run removes what the killed one left.
      if (temporaries != 0) {
        ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
        EXPECT_EQ(Temporaries(folder.path()), 0) << name << " " << when;
      }
    }
  }
  std::printf("%d calls killed: old index %d, new index %d, other %d; temporary files left %d\n",
              total, old_seen, new_seen, other, left);
  EXPECT_EQ(other, 0);
}

TEST(WholeIndex, AReaderFindsTheWholeIndexWhileRunsGoOn) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocuments(folder, 50000);
  ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
  const std::string complete = ReadWholeFile(folder / "pageindex.html");

  std::atomic<bool> stop = false;
  int runs = 0;
  std::thread runner([&] {
    while (!stop) {
      EXPECT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
      ++runs;
    }
  });
  int reads = 0, missing = 0, empty = 0, partial = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < deadline || runs < 3) {
    const int file = open((folder / "pageindex.html").c_str(), O_RDONLY);
    ++reads;
    if (file < 0) {
      ++missing;
      continue;
    }
    std::string contents;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(file, buffer, sizeof buffer)) > 0)
      contents.append(buffer, static_cast<std::size_t>(got));
    close(file);
    contents.empty() ? ++empty : contents != complete ? ++partial : 0;
  }
  stop = true;
  runner.join();
  std::printf("%d runs, %d reads: missing %d, empty %d, partial %d\n", runs, reads, missing, empty,
              partial);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(empty, 0);
  EXPECT_EQ(partial, 0);
}

TEST(WholeIndex, RunsStartedTogetherEachSucceedAndLeaveOneRunsIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocuments(folder, 300);
  ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
  const std::string single = ReadWholeFile(folder / "pageindex.html");
  int rounds = 0, failed_runs = 0, wrong = 0;
  for (int together = 2; together <= 4; ++together) {
    for (int round = 0; round < 40; ++round) {
      ++rounds;
      for (const int status : RunTogether(program, together, folder.path()))
        failed_runs += status != 0;
      wrong += ReadWholeFile(folder / "pageindex.html") != single;
      ASSERT_EQ(Temporaries(folder.path()), 0) << together << " together, round " << round;
    }
  }
  std::printf("%d rounds: failed runs %d, wrong indexes %d\n", rounds, failed_runs, wrong);
  EXPECT_EQ(failed_runs, 0);
  EXPECT_EQ(wrong, 0);
}

// A file system of its own, mounted at a fresh folder and removed when the test ends.
class Mount {
 public:
  Mount(const std::string& source, const std::string& type, const std::string& options)
      : source_(source), type_(type), options_(options) {
    Remount();
  }
  ~Mount() {
    if (mounted_) umount(point_.path().c_str());
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  const TempFolder& folder() const { return point_; }
  void Unmount() {
    ASSERT_EQ(umount(point_.path().c_str()), 0) << std::strerror(errno);
    mounted_ = false;
  }
  void Remount() {
    ASSERT_EQ(mount(source_.c_str(), point_.path().c_str(), type_.c_str(), 0, options_.c_str()), 0)
        << type_ << ": " << std::strerror(errno);
    mounted_ = true;
    chmod(point_.path().c_str(), 0755);
  }

 private:
  TempFolder point_;
  std::string source_, type_, options_;
  bool mounted_ = false;
};

TEST(WholeIndex, AFullDiskIsReportedAndTheOldIndexStays) {
  if (RanAgainAsRoot()) return;  // mounting a small file system
  // Room for the program (larger in a sanitized build) and 1 MiB.
  const auto size = std::filesystem::file_size(PAGEINDEX_BINARY) / 1024 + 1024;
  Mount disk("tmpfs", "tmpfs", "size=" + std::to_string(size) + "k");
  const TempFolder& folder = disk.folder();
  const std::string program = InstallProgram(folder);
  WriteDocuments(folder, 100);
  ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
  const std::string old_index = ReadWholeFile(folder / "pageindex.html");
  // More documents than the rest of the disk can index.
  for (int i = 0; i < 400; ++i) {
    WriteDocument(folder / ("a-rather-long-name-for-a-document-" + std::to_string(i) + ".html"), "",
                  kMarch2009);
  }
  // The disk filled up, then 8 KiB freed: the temporary file can be made, not written.
  RunShell("cat /dev/zero > filler 2>/dev/null; truncate -s -8K filler", folder.path());
  const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
  ExpectReport(result, "EWriteError", "Stream write error.");
  EXPECT_TRUE(ReadWholeFile(folder / "pageindex.html") == old_index);
  EXPECT_EQ(Temporaries(folder.path()), 0);
}

// The shutdown request of ext4 and xfs (EXT4_IOC_SHUTDOWN, XFS_IOC_GOINGDOWN), and its
// flag that drops what the journal has not yet written: the power going at that moment.
constexpr unsigned long kShutDown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t kWithoutLogFlush = 2;

// Cuts the power of the file system mounted at `folder`; false when it cannot.
bool CutThePower(const TempFolder& folder) {
  const int root = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  std::uint32_t flags = kWithoutLogFlush;
  const bool cut = root >= 0 && ioctl(root, kShutDown, &flags) == 0;
  if (root >= 0) close(root);
  return cut;
}

// Writes what the file system mounted at `folder` holds to its disk.
void SyncFileSystem(const TempFolder& folder) {
  const int root = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(root, 0);
  EXPECT_EQ(syncfs(root), 0);
  close(root);
}

// A fresh file system in an image on a loop device, detached when the test ends.
class LoopDisk {
 public:
  // `make` makes the file system in the image "disk" of `size`.
  LoopDisk(const std::string& make, const std::string& size) {
    const RunResult made = RunShell("truncate -s " + size + " disk && " + make, images_.path());
    EXPECT_EQ(made.exit_status, 0) << made.err;
    const RunResult attached = RunShell("losetup -f --show disk", images_.path());
    EXPECT_EQ(attached.exit_status, 0) << attached.err;
    device_ = attached.out.substr(0, attached.out.find('\n'));
  }
  ~LoopDisk() {
    if (!device_.empty()) RunShell("losetup -d '" + device_ + "'", images_.path());
  }
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;
  const std::string& device() const { return device_; }

 private:
  TempFolder images_;
  std::string device_;
};

// The file systems whose power the tests cut: each can be shut down at once, as a power
// cut would leave it. Without auto_da_alloc ext4 behaves as most other file systems do:
// a file written and renamed without a sync may reach the disk empty. On xfs the new name
// is kept only by the folder's sync. (btrfs has no such shutdown.)
struct PowerCutCase {
  const char* type;
  const char* make;  // makes the file system in the image "disk"
  const char* size;
  const char* options;
};
constexpr PowerCutCase kPowerCutCases[] = {
    {"ext4", "mkfs.ext4 -q -F disk", "32M", "noauto_da_alloc"},
    {"xfs", "mkfs.xfs -q disk", "300M", ""},
};

TEST(WholeIndex, ASuccessfulRunsIndexSurvivesAPowerCut) {
  if (RanAgainAsRoot()) return;  // loop devices and mounts
  for (const PowerCutCase& c : kPowerCutCases) {
    const LoopDisk image(c.make, c.size);
    ASSERT_FALSE(image.device().empty()) << c.type;
    Mount disk(image.device(), c.type, c.options);
    const TempFolder& folder = disk.folder();
    const std::string program = InstallProgram(folder);
    WriteDocuments(folder, 200);
    ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
    sync();
    WriteDocument(folder / "newest.html", "x", kMarch2009 + 1000);
    ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
    const std::string new_index = ReadWholeFile(folder / "pageindex.html");

    // The power goes right after the run.
    ASSERT_TRUE(CutThePower(folder)) << c.type << ": " << std::strerror(errno);
    disk.Unmount();
    disk.Remount();
    const std::string after = ReadWholeFile(folder / "pageindex.html");
    EXPECT_TRUE(after == new_index)
        << c.type << ": " << after.size() << " bytes of " << new_index.size();
    EXPECT_EQ(Temporaries(folder.path()), 0) << c.type;
  }
}

TEST(WholeIndex, AFileSystemThatShutsDownWhileTheFolderIsSyncedFailsTheRun) {
  if (RanAgainAsRoot()) return;  // loop devices and mounts
  for (const PowerCutCase& c : kPowerCutCases) {
    const LoopDisk image(c.make, c.size);
    ASSERT_FALSE(image.device().empty()) << c.type;
    Mount disk(image.device(), c.type, c.options);
    const TempFolder& folder = disk.folder();
    TempFolder elsewhere;
    InstallProgram(folder);
    WriteDocuments(folder, 3);
    SyncFileSystem(folder);
    SCOPED_TRACE(c.type);
    // The file system shuts down, as on an I/O error, as the run starts to sync its folder
    // after the replace: xfs then reports that sync done, ext4 does not.
    const RunResult result = RunShell(WhilePaused("fsync:when=2", elsewhere / "trace",
                                                  "./pageindex", "xfs_io -x -c shutdown .", true),
                                      folder.path());
    ExpectReport(result, "EWriteError", "Stream write error.");
  }
}

TEST(WholeIndex, APowerCutAtAnySystemCallLeavesTheOldOrTheNewIndex) {
  if (RanAgainAsRoot()) return;  // loop devices and mounts
#ifdef PAGEINDEX_SANITIZED
  GTEST_SKIP() << "a sanitized build's runs make some thousand system calls more";
#endif
  for (const PowerCutCase& c : kPowerCutCases) {
    const auto start = std::chrono::steady_clock::now();
    const LoopDisk image(c.make, c.size);
    ASSERT_FALSE(image.device().empty()) << c.type;
    Mount disk(image.device(), c.type, c.options);
    const TempFolder& folder = disk.folder();
    TempFolder elsewhere;
    const std::string program = InstallProgram(folder);
    WriteDocuments(folder, 3);
    ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
    const std::string old_index = ReadWholeFile(folder / "pageindex.html");
    WriteDocument(folder / "newest.html", "x", kMarch2009 + 1000);
    const std::vector<std::string> names = VisibleNames(folder.path());

    // One run traced: every system call it makes, in order, from the opening of its folder
    // on. The loader's and the locale's before it (some 140) only read.
    const std::string trace = elsewhere / "trace";
    ASSERT_EQ(RunShell(Traced("-qq", trace, program), folder.path()).exit_status, 0);
    const std::string new_index = ReadWholeFile(folder / "pageindex.html");
    ASSERT_NE(new_index, old_index);
    const std::vector<std::pair<std::string, int>> calls = OrderedSystemCalls(trace, "O_DIRECTORY");
    ASSERT_GT(calls.size(), 10u);

    // Killed at a call, the run is stopped right before it; the power goes at once.
    int old_seen = 0, new_seen = 0, other = 0, left = 0;
    bool synced = false;
    for (const auto& [name, when] : calls) {
      const std::string point = std::string(c.type) + " " + name + " " + std::to_string(when);
      // Each cut starts from the old index on the disk and no temporary file.
      for (const std::string& entry : FolderNames(folder.path())) {
        if (entry.starts_with(".pageindex.html.tmp.")) std::filesystem::remove(folder / entry);
      }
      WriteDocument(folder / "pageindex.html", old_index, kMarch2009);
      SyncFileSystem(folder);
      RunShell(Traced("-qq -e trace=" + name + " -e inject=" + name +
                          ":signal=SIGKILL:when=" + std::to_string(when),
                      "/dev/null", program),
               folder.path());
      ASSERT_TRUE(CutThePower(folder)) << point << ": " << std::strerror(errno);
      disk.Unmount();
      disk.Remount();
      const std::string index = ReadWholeFile(folder / "pageindex.html");
      index == old_index ? ++old_seen : index == new_index ? ++new_seen : ++other;
      int temporaries = 0;
      EXPECT_EQ(VisibleNames(folder.path(), &temporaries), names) << point;
      left += temporaries;
      // Once the folder's sync is through (the second sync of the run), the replace is
      // on the disk; so it is when the run ends.
      if (synced || name == "exit_group") {
        EXPECT_TRUE(index == new_index) << point << ": " << index.size() << " bytes";
      } else {
        EXPECT_TRUE(index == old_index || index == new_index) << point << ": " << index.size();
      }
      if (name == "fsync" && when == 2) synced = true;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf(
        "%s: %zu calls cut: old index %d, new index %d, other %d; temporaries left %d; "
        "%.1f s\n",
        c.type, calls.size(), old_seen, new_seen, other, left, seconds.count());
    EXPECT_TRUE(synced) << c.type << ": the run synced its file and its folder";
    EXPECT_EQ(other, 0) << c.type;
  }
}

}  // namespace
