// The built program under faults it cannot prevent: a full disk, exhausted memory,
// failing system calls, signals, a program file that goes away while it starts, a
// folder that changes while it is read, and awkward names in large numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "index_lines.h"
#include "test_folder.h"
#include "test_shell.h"

namespace {

TEST(FaultInjection, AWriteThatStopsShortIsReportedAndKeepsTheOldIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  for (int i = 0; i < 100; ++i)
    WriteDocument(folder / ("document-" + std::to_string(i) + ".html"), "x", kMarch2009 + i);
  ASSERT_EQ(RunProgram(program, {}, TestEnvironment(), folder.path()).exit_status, 0);
  const std::string complete = ReadWholeFile(folder / "pageindex.html");
  ASSERT_GT(complete.size(), 2048u);

  // A file size limit of 2 KiB: the write stops short, and the signal for passing
  // the limit does not end the process before it reports.
  WriteDocument(folder / "document-100.html", "x", kMarch2009 + 100);
  const RunResult result = RunShell("ulimit -f 2; exec ./pageindex", folder.path());
  ExpectReport(result, "EWriteError", "Stream write error.");
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), complete);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
            103);  // no temporary file
}

TEST(FaultInjection, AReportToAPipeWithoutReaderStillEndsWithStatusOne) {
  TempFolder folder;
  TempFolder other;
  const std::string program = InstallProgram(folder);
  mkdir((folder / "pageindex.html").c_str(), 0755);
  // Standard error is a FIFO whose only reader has closed it; the trace shows what the
  // program tried to write there.
  const std::string log = other / "trace";
  const RunResult result =
      RunShell("mkfifo '" + (other / "pipe") + "' && exec 4<>'" + (other / "pipe") + "' 5>'" +
                   (other / "pipe") + "' 4<&- && " +
                   Traced("-e trace=write -e signal=none -s 200", log, "./pageindex") + " 2>&5",
               folder.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::string trace = ReadWholeFile(log);
  EXPECT_NE(trace.find("write(2, \"Exception EFCreateError in module pageindex at "),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("Cannot create file"), std::string::npos) << trace;
  EXPECT_NE(trace.find("EPIPE"), std::string::npos) << trace;
}

TEST(FaultInjection, AnEntryThatCannotBeExaminedIsPassedOverOnlyWhenItIsNoDocument) {
  struct Case {
    const char* error;
    const char* failure;  // null when the run succeeds without the entry
    std::string message;
  };
  TempFolder folder;
  TempFolder elsewhere;
  const std::string program = InstallProgram(folder);
  const Case cases[] = {
      {"ENOENT", nullptr, ""},
      {"ELOOP", nullptr, ""},
      {"EACCES", nullptr, ""},
      {"ENOTDIR", nullptr, ""},
      {"ENOMEM", "EOutOfMemory", "Out of memory."},
      {"EIO", "EOSError", "Cannot examine \"" + (folder / "doc.html") + "\". Input/output error."},
      {"ESTALE", "EOSError",
       "Cannot examine \"" + (folder / "doc.html") + "\". Stale file handle."},
  };
  WriteDocument(folder / "doc.html", "x", kMarch2009);
  WriteDocument(folder / "other.html", "x", kMarch2009);
  for (const Case& c : cases) {
    WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
    // Run from elsewhere, so that strace takes the entry's name as it is given; %%stat
    // is every call that examines a file, whichever the C library makes (statx on
    // 32-bit systems).
    const RunResult result = RunShell(
        Traced("-P doc.html -e inject=%%stat:error=" + std::string(c.error), "/dev/null", program),
        elsewhere.path());
    if (c.failure == nullptr) {
      EXPECT_EQ(result.exit_status, 0) << c.error << ": " << result.err;
      EXPECT_EQ(ListedNames(ReadWholeFile(folder / "pageindex.html")),
                std::vector<std::string>{"other.html"})
          << c.error;
    } else {
      ExpectReport(result, c.failure, c.message);
      EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), "old index") << c.error;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4)
          << c.error;
    }
  }
}

TEST(FaultInjection, AFailedSyncOfTheIndexIsReportedAndKeepsTheOldIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", "x", kMarch2009);
  WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
  const RunResult result =
      RunShell(Traced("-e inject=fsync:error=EIO:when=1", "/dev/null", program), folder.path());
  ExpectReport(result, "EWriteError", "Stream write error.");
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), "old index");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
            3);  // no temporary file
}

// A FUSE daemon that renames over no file (fusefat on FUSE 3) says EEXIST: the old index
// goes first, then the new one takes its place; the second rename refused too, the run
// tries again.
TEST(FaultInjection, ARenameThatCannotReplaceAFileRemovesTheOldIndexFirst) {
  for (const char* refused : {"1", "1..2"}) {
    TempFolder folder;
    const std::string program = InstallProgram(folder);
    WriteDocument(folder / "doc.html", "x", kMarch2009);
    WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
    const RunResult result = RunShell(
        Traced(std::string("-e inject=rename,renameat,renameat2:error=EEXIST:when=") + refused,
               "/dev/null", program),
        folder.path());
    EXPECT_EQ(result.exit_status, 0) << refused << ": " << result.err;
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"),
              "05/03/2009 <a href=\"doc.html\">doc.html</a><br>\r\n")
        << refused;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}),
              3)  // no temporary file
        << refused;
  }
}

// A FUSE daemon may lose track of the folder for a moment while other runs rename in
// it (fusefat answers ENOENT): the exclusive create of the temporary file refused so
// once, the run makes another and leaves one whole index and no temporary file.
TEST(FaultInjection, ATemporaryFileRefusedOnceAsMissingIsMadeAgain) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", "x", kMarch2009);
  WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
  // The temporary's create is the one opening that must make a new file; the count of
  // openings before it, the loader's included, is the same on every run.
  const std::string trace = elsewhere / "trace";
  ASSERT_EQ(RunShell(Traced("-qq -e trace=openat", trace, program), folder.path()).exit_status, 0);
  const std::string calls = ReadWholeFile(trace);
  const std::size_t exclusive = calls.find("O_EXCL");
  ASSERT_NE(exclusive, std::string::npos) << calls;
  const std::string before = calls.substr(0, exclusive);
  const auto when = std::count(before.begin(), before.end(), '\n') + 1;
  WriteDocument(folder / "pageindex.html", "old index", kMarch2009);  // the first run replaced it
  const RunResult result = RunShell(
      Traced("-qq -e trace=openat -e inject=openat:error=ENOENT:when=" + std::to_string(when),
             trace, program),
      folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string injected = ReadWholeFile(trace);
  const std::size_t refused = injected.find("O_EXCL");
  ASSERT_NE(refused, std::string::npos) << injected;
  EXPECT_NE(injected.substr(refused, injected.find('\n', refused) - refused).find("ENOENT"),
            std::string::npos)
      << injected;
  EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line("05/03/2009", "doc.html"));
  EXPECT_EQ(Temporaries(folder.path()), 0);
}

// The sync of the folder after the rename: a folder that cannot be opened or synced is
// reported, though the new index is in place; a file system that syncs no folders is no
// failure.
TEST(FaultInjection, AFailedSyncOfTheFolderIsReported) {
  struct Case {
    const char* call;
    const char* error;
    int exit_status;
  };
  // "%%stat" is the last look at the folder, after its sync. Which call the C library
  // makes for it (newfstatat or fstat) and how many of that call come before differ
  // between its versions, and strace counts each call apart: a first run finds them.
  const Case cases[] = {{"fsync", "EIO", 1},   {"fsync", "ENOSPC", 1},     {"fsync", "EINVAL", 0},
                        {"fsync", "EROFS", 0}, {"fsync", "EOPNOTSUPP", 0}, {"%%stat", "EIO", 1}};
  for (const Case& c : cases) {
    TempFolder folder;
    TempFolder elsewhere;
    const std::string program = InstallProgram(folder);
    WriteDocument(folder / "doc.html", "x", kMarch2009);
    WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
    // -P selects the calls on the folder itself and on names in it: its sync after the
    // rename and the look that follows, not the new index's sync.
    const std::string selected = "-qq -P '" + folder.path() + "' -e trace=" + c.call;
    std::string call = c.call;
    std::string error = c.error;
    if (call == "%%stat") {
      const std::string trace = elsewhere / "trace";
      ASSERT_EQ(RunShell(Traced(selected, trace, program), folder.path()).exit_status, 0);
      std::istringstream lines(ReadWholeFile(trace));
      std::vector<std::string> calls;  // each call's name, without the process id before it
      for (std::string line; std::getline(lines, line);) {
        const std::size_t name = line.find_first_not_of("0123456789 ");
        calls.push_back(line.substr(name, line.find('(') - name));
      }
      ASSERT_FALSE(calls.empty());
      call = calls.back();
      error += ":when=" + std::to_string(std::count(calls.begin(), calls.end(), call));
      WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
    }
    const RunResult result =
        RunShell(Traced(selected + " -e inject=" + call + ":error=" + error, "/dev/null", program),
                 folder.path());
    if (c.exit_status == 0) {
      EXPECT_EQ(result.exit_status, 0) << c.error << ": " << result.err;
    } else {
      ExpectReport(result, "EWriteError", "Stream write error.");
    }
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), Line("05/03/2009", "doc.html")) << c.error;
    EXPECT_EQ(Temporaries(folder.path()), 0) << c.error;
  }
}

// Each look at a file that a run takes (its own program, the documents, its temporary
// file, the old index) fails in turn: the run succeeds with the new index or fails with
// the old one, and leaves no temporary file either way.
TEST(FaultInjection, ASettingTheSystemRefusesIsPassedOver) {
  if (RanAgainAsRoot()) return;  // giving the old index the web server's group
  TempFolder logs;
  for (const char* error : {"EPERM", "EACCES", "ENOSYS", "EOPNOTSUPP", "EINVAL", "EROFS"}) {
    TempFolder folder;
    const std::string program = InstallProgram(folder);
    const std::string index = folder / "pageindex.html";
    WriteDocument(folder / "doc.html", "x", kMarch2009);
    WriteDocument(index, "old index", kMarch2009);
    chown(index.c_str(), 0, 33);
    chmod(index.c_str(), 0640);
    // Under a tight umask the new index needs the old one's group and wider bits, which
    // the system refuses: it is left less open than the old one.
    const RunResult result =
        RunShell("umask 077; " + Traced(std::string("-e inject=fchown,fchmod:error=") + error,
                                        logs / "trace", program),
                 folder.path());
    EXPECT_EQ(result.exit_status, 0) << error << ": " << result.err;
    EXPECT_EQ(ReadWholeFile(index), Line("05/03/2009", "doc.html")) << error;
    struct stat status = {};
    ASSERT_EQ(stat(index.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u) << error;
    EXPECT_EQ(status.st_gid, 0u) << error;
    EXPECT_EQ(Temporaries(folder.path()), 0) << error;
  }
}

TEST(FaultInjection, NoSettingIsChangedWhereTheOldIndexHasTheNewOnesAlready) {
  TempFolder folder;
  TempFolder logs;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", "x", kMarch2009);
  WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
  chmod((folder / "pageindex.html").c_str(), 0640);
  // Made with the old index's bits, the new index needs no change a file system might refuse.
  const RunResult result =
      RunShell("umask 022; " + Traced("-e trace=fchown,fchmod,fsetxattr,fremovexattr -e "
                                      "inject=fchown,fchmod,fsetxattr,fremovexattr:error=ENOSYS",
                                      logs / "trace", program),
               folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string trace = ReadWholeFile(logs / "trace");
  EXPECT_EQ(trace.find("ENOSYS"), std::string::npos) << trace;
  struct stat status = {};
  ASSERT_EQ(stat((folder / "pageindex.html").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(FaultInjection, AFailedLookAtAnyFileLeavesOneWholeIndexAndNoTemporaryFile) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::string program = InstallProgram(folder);
  WriteDocument(folder / "doc.html", "x", kMarch2009);
  WriteDocument(folder / "other.html", "x", kMarch2009 + 2);
  const std::string new_index = Line("05/03/2009", "other.html") + Line("05/03/2009", "doc.html");
  // %%stat is every call that examines a file, whichever the C library makes.
  const std::string trace = elsewhere / "trace";
  // Counted with an old index in place, as every run below has one.
  WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
  ASSERT_EQ(RunShell(Traced("-qq -e trace=%%stat", trace, program), folder.path()).exit_status, 0);
  const std::string calls = ReadWholeFile(trace);
  const auto count = std::count(calls.begin(), calls.end(), '\n');
  ASSERT_GT(count, 5);
  int succeeded = 0, failed = 0, not_loaded = 0;
  for (int when = 1; when <= count; ++when) {
    WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
    const RunResult result = RunShell(
        Traced("-qq -e trace=%%stat -e inject=%%stat:error=EIO:when=" + std::to_string(when),
               "/dev/null", program),
        folder.path());
    const std::string index = ReadWholeFile(folder / "pageindex.html");
    if (result.exit_status == 0) {
      ++succeeded;
      EXPECT_EQ(index, new_index) << when;
    } else {
      // The system's loader, whose looks come first, refuses to start the program (127).
      ++(result.exit_status == 127 ? not_loaded : failed);
      if (result.exit_status != 127) {
        EXPECT_EQ(result.exit_status, 1) << when;
      }
      // A look that fails after the rename, at the synced folder, leaves the new index
      // in place and says so; any earlier one leaves the old index.
      if (index != "old index") {
        EXPECT_EQ(index, new_index) << when;
        EXPECT_NE(result.err.find("EWriteError"), std::string::npos) << when << ": " << result.err;
      }
    }
    EXPECT_EQ(Temporaries(folder.path()), 0) << when << ": " << result.err;
  }
  std::printf("%ld looks failed in turn: %d runs not loaded, %d succeeded, %d failed\n",
              static_cast<long>(count), not_loaded, succeeded, failed);
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(failed, 0);
}

TEST(FaultInjection, AProgramFileThatGoesAwayWhileItStartsChangesNothing) {
  // Run in the program folder while the program is paused.
  for (const char* change : {"rm pageindex", "cp pageindex copy && mv copy pageindex"}) {
    TempFolder folder;
    TempFolder elsewhere;
    const std::string program = InstallProgram(folder);
    WriteDocument(folder / "pageindex.html", "old index", kMarch2009);
    WriteDocument(folder / "pageindex (deleted).html", "a document", kMarch2009);
    const std::string log = elsewhere / "trace";
    // The program is paused right after it has first read its own path (a sanitized
    // build reads it once before, so there the change comes before that look-up).
    const RunResult result =
        RunShell(WhilePaused("readlink:when=1", log, program, change), folder.path());
    ExpectReport(result, "EOSError",
                 "Cannot find the program's own path. No such file or directory.");
    EXPECT_EQ(ReadWholeFile(folder / "pageindex.html"), "old index") << change;
    EXPECT_EQ(ReadWholeFile(folder / "pageindex (deleted).html"), "a document") << change;
  }
}

TEST(FaultInjection, AFolderSwappedWhileARunWritesGetsTheIndexOfItsOwnDocuments) {
  TempFolder base;
  TempFolder elsewhere;
  const std::string pages = MakeFolder(base / "pages");
  const std::string fresh = MakeFolder(base / "new");
  const std::string program = InstallProgram(pages);
  InstallProgram(fresh);
  WriteDocument(pages + "/a.html", "a", kMarch2009);
  WriteDocument(pages + "/b.html", "b", kMarch2009 + 2);
  WriteDocument(fresh + "/c.html", "c", kMarch2009);
  WriteDocument(fresh + "/pageindex.html", "the new folder's own index", kMarch2009);
  // A deploy swaps the folder for a new one once the run has read the listing.
  const RunResult result = RunShell(WhilePaused("getdents64:when=1", elsewhere / "trace", program,
                                                "mv pages pages.old && mv new pages"),
                                    base.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(base / "pages.old/pageindex.html"),
            Line("05/03/2009", "b.html") + Line("05/03/2009", "a.html"));
  EXPECT_EQ(ReadWholeFile(base / "pages/pageindex.html"), "the new folder's own index");
  EXPECT_EQ(Temporaries(base / "pages.old") + Temporaries(base / "pages"), 0);
}

// Runs the program under address-space limits rising in steps of 64 KiB, from where
// the system's loader can start it until it has written the complete index at 16
// limits in a row. Every run must load nothing (the loader's refusal), write the
// complete index, or end with exactly the report of exhausted memory.
void SweepAddressSpaceLimits(const TempFolder& folder) {
  ASSERT_EQ(RunProgram(folder / "pageindex", {}, TestEnvironment(), folder.path()).exit_status, 0);
  const std::string complete = ReadWholeFile(folder / "pageindex.html");
  int refused = 0, reports = 0, complete_runs = 0, in_a_row = 0;
  for (int limit_kib = 4096; in_a_row < 16; limit_kib += 64) {
    ASSERT_LT(limit_kib, 256 * 1024) << "never completed";
    const RunResult result =
        RunShell("ulimit -v " + std::to_string(limit_kib) + "; exec ./pageindex", folder.path());
    if (result.exit_status == 127) {
      ++refused;
      continue;
    }
    if (result.exit_status == 0) {
      ASSERT_EQ(ReadWholeFile(folder / "pageindex.html"), complete) << limit_kib << " KiB";
      ASSERT_EQ(result.err, "");
      ++complete_runs;
      ++in_a_row;
      continue;
    }
    in_a_row = 0;
    ExpectReport(result, "EOutOfMemory", "Out of memory.");
    ASSERT_FALSE(::testing::Test::HasFailure()) << limit_kib << " KiB";
    ++reports;
  }
  std::printf("loader refused %d, reports %d, complete %d\n", refused, reports, complete_runs);
  EXPECT_GT(refused, 0);
  EXPECT_GT(reports, 0);
}

TEST(FaultInjection, ExhaustedMemoryIsReportedCleanly) {
#ifdef PAGEINDEX_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit this test sets";
#endif
  TempFolder empty;
  InstallProgram(empty);
  SweepAddressSpaceLimits(empty);

  TempFolder full;
  InstallProgram(full);
  for (int i = 0; i < 20000; ++i) {
    WriteDocument(
        full / ("a-long-name-so-that-the-listing-needs-memory-" + std::to_string(i) + ".html"), "",
        kMarch2009 + i);
  }
  SweepAddressSpaceLimits(full);
}

TEST(FaultInjection, AFolderThatChangesWhileItIsReadGivesAValidIndex) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) names.push_back("churn-" + std::to_string(i) + ".html");
  for (const std::string& name : names) WriteDocument(folder / name, "x", kMarch2009);

  // Documents are removed, made again, and turned into folders and back while the
  // program runs again and again.
  std::atomic<bool> stop = false;
  std::thread churn([&] {
    std::mt19937 random(11);
    while (!stop) {
      const std::string path = folder / names[random() % names.size()];
      switch (random() % 3) {
        case 0: std::filesystem::remove(path); break;
        case 1:
          if (!std::filesystem::exists(path))
            WriteDocument(path, "x", kMarch2009 + static_cast<std::time_t>(random() % 100));
          break;
        default:
          std::filesystem::remove(path);
          mkdir(path.c_str(), 0755);
          rmdir(path.c_str());
          break;
      }
    }
  });
  const std::set<std::string> known(names.begin(), names.end());
  // A number of runs rather than a time, so that a busy machine makes no fewer.
  for (int run = 0; run < 40; ++run) {
    const RunResult result = RunProgram(program, {}, TestEnvironment(), folder.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<std::string> listed = ListedNames(ReadWholeFile(folder / "pageindex.html"));
    const std::set<std::string> unique(listed.begin(), listed.end());
    EXPECT_EQ(unique.size(), listed.size());
    for (const std::string& name : listed) EXPECT_TRUE(known.count(name)) << name;
  }
  stop = true;
  churn.join();
}

TEST(FaultInjection, ManyAndAwkwardNamesAreEachListedOnce) {
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  std::set<std::string> expected;
  const std::string longest = std::string(250, 'n') + ".html";  // 255 bytes, the most a name holds
  for (const std::string& name : {longest, std::string("\xFF\xFE invalid.html"),
                                  std::string("\xC3\x28.html"), std::string("\xE2\x82.html")}) {
    WriteDocument(folder / name, "x", kMarch2009);
    expected.insert(name);
  }
  for (int i = 0; i < 50000; ++i) {
    std::string name = "d";
    name += std::to_string(i * 7919 % 50000);
    name += i % 2 ? ".html" : ".HTML";
    WriteDocument(folder / name, "", kMarch2009 + i % 1000);
    expected.insert(name);
  }
  for (const char* locale : {"C.UTF-8", "en_US.UTF-8"}) {
    const RunResult result = RunProgram(program, {}, TestEnvironment(locale), folder.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const std::vector<std::string> listed = ListedNames(ReadWholeFile(folder / "pageindex.html"));
    EXPECT_EQ(listed.size(), expected.size()) << locale;
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected) << locale;
  }
}

TEST(Valgrind, ARunIsCleanUnderMemcheck) {
#ifdef PAGEINDEX_SANITIZED
  GTEST_SKIP() << "valgrind does not run sanitized programs";
#endif
  TempFolder folder;
  const std::string program = InstallProgram(folder);
  for (int i = 0; i < 300; ++i) {
    WriteDocument(folder / ("page <" + std::to_string(i % 150) + ">.html"), "x",
                  kMarch2009 + i % 7);
  }
  std::vector<std::string> environment = TestEnvironment("en_US.UTF-8");
  const RunResult result = RunProgram(
      PAGEINDEX_VALGRIND, {"--error-exitcode=1", "--leak-check=full", "--quiet", program},
      environment, folder.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ListedNames(ReadWholeFile(folder / "pageindex.html")).size(), 150u);
}

}  // namespace
