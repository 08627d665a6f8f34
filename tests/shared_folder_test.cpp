// The built program in a folder that another user can write, as in a team's web
// root or a sticky upload folder: whatever that user plants at the index path,
// before the run or in the moment after the old index is removed, stays as it is,
// and so does every file it leads to. Runs the users through setpriv, so it needs root.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "test_folder.h"
#include "test_shell.h"

namespace {

constexpr uid_t kRunner = 65534;  // runs the program
constexpr uid_t kOther = 1001;    // another user who can write the folder

// A shell command prefix that runs what follows as `user`, in a group of its own.
std::string As(uid_t user) {
  const std::string id = std::to_string(user);
  return "/usr/bin/setpriv --reuid=" + id + " --regid=" + id + " --clear-groups -- ";
}

// What can be seen of a path without following it: its kind, owner, links, size and time.
std::string Look(const std::string& path) {
  struct stat status = {};
  if (lstat(path.c_str(), &status) != 0) return "nothing";
  std::string look = std::to_string(status.st_ino) + " mode " + std::to_string(status.st_mode) +
                     " owner " + std::to_string(status.st_uid) + " links " +
                     std::to_string(status.st_nlink) + " size " + std::to_string(status.st_size) +
                     " time " + std::to_string(status.st_mtim.tv_sec) + "." +
                     std::to_string(status.st_mtim.tv_nsec);
  if (S_ISREG(status.st_mode) && status.st_size < 100) look += " holding " + ReadWholeFile(path);
  return look;
}

class SharedFolder : public testing::Test {
 protected:
  void SetUp() override {
    chmod(folder_.path().c_str(), 01777);
    program_ = InstallProgram(folder_);
    WriteDocument(folder_ / "doc.html", "x", kMarch2009);
  }

  TempFolder folder_;
  std::string program_;
};

TEST_F(SharedFolder, WhatAnotherUserPlantsAtTheIndexPathIsRefusedAndLeftAsItIs) {
  if (RanAgainAsRoot()) return;
  // The runner's own folder and file, which the other user can name but not change;
  // the file is open for anyone to write, so that the other user may link to it.
  TempFolder mine;
  chown(mine.path().c_str(), kRunner, kRunner);
  const std::string notes = mine / "notes";
  WriteDocument(notes, "the runner's notes", kMarch2009);
  chown(notes.c_str(), kRunner, kRunner);
  chmod(notes.c_str(), 0666);
  // An index of more than a pipe's 64 KiB, so that a FIFO would block its write.
  for (int i = 0; i < 1000; ++i) {
    WriteDocument(folder_ / ("a-document-with-a-rather-long-name-" + std::to_string(i) + ".html"),
                  "x", kMarch2009);
  }

  // The folder is either the sticky one, where the runner cannot remove what the
  // other user made, or the other user's own, where the runner can remove nothing.
  struct Case {
    uid_t folder_owner;
    mode_t folder_mode;
    std::string plant;  // run by the other user in the folder
    std::string refusal;
  };
  const Case cases[] = {
      // The system itself refuses to open another user's link in a sticky folder.
      {0, 01777, "ln -s '" + notes + "' pageindex.html", "Permission denied"},
      {0, 01777, "printf theirs > pageindex.html && chmod 666 pageindex.html", "Permission denied"},
      {kOther, 0755, "ln -s '" + notes + "' pageindex.html", "Too many levels of symbolic links"},
      {kOther, 0755, "ln -s '" + (mine / "new") + "' pageindex.html",
       "Too many levels of symbolic links"},
      {kOther, 0755, "ln '" + notes + "' pageindex.html", "Too many links"},
      {kOther, 0755, "mkfifo -m 666 pageindex.html", "Operation not permitted"},
      {kOther, 0755, "printf theirs > pageindex.html && chmod 666 pageindex.html",
       "Permission denied"},
  };
  for (const Case& c : cases) {
    chown(folder_.path().c_str(), c.folder_owner, c.folder_owner);
    chmod(folder_.path().c_str(), c.folder_mode);
    ASSERT_EQ(RunShell(As(kOther) + "bash -c \"" + c.plant + "\"", folder_.path()).exit_status, 0)
        << c.plant;
    const std::string planted = Look(folder_ / "pageindex.html");
    const std::string runners = Look(notes);
    const RunResult result = RunShell("exec timeout 120 " + As(kRunner) + program_, folder_.path());
    ExpectReport(result, "EFCreateError",
                 "Cannot create file \"" + (folder_ / "pageindex.html") + "\". " + c.refusal + ".");
    EXPECT_EQ(Look(folder_ / "pageindex.html"), planted) << c.plant;
    EXPECT_EQ(Look(notes), runners) << c.plant;
    EXPECT_FALSE(std::filesystem::exists(mine / "new")) << c.plant;
    std::filesystem::remove(folder_ / "pageindex.html");
  }
}

TEST_F(SharedFolder, ALinkPlantedRightBeforeTheReplaceIsNeverFollowed) {
  if (RanAgainAsRoot()) return;
  // A file only root may read or write, and a folder where only root may make one.
  TempFolder secrets;
  chmod(secrets.path().c_str(), 0700);
  const std::string secret = secrets / "shadow";
  WriteDocument(secret, "root's secret", kMarch2009);
  chmod(secret.c_str(), 0600);
  TempFolder elsewhere;
  const std::string log = elsewhere / "trace";
  const std::string index = folder_ / "pageindex.html";

  struct Case {
    uid_t folder_owner;
    mode_t folder_mode;
    uid_t runner;
    std::string target;
    std::string refusal;  // empty: the run replaces the link itself
  };
  const Case cases[] = {
      {0, 01777, 0, secret, ""},
      {kOther, 0755, 0, secrets / "new", ""},
      // The system refuses to replace another user's entry in a sticky folder.
      {0, 01777, kRunner, secret, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    chown(folder_.path().c_str(), c.folder_owner, c.folder_owner);
    chmod(folder_.path().c_str(), c.folder_mode);
    std::filesystem::remove(log);
    const std::string before = Look(c.target);
    // The run pauses at its second look at the index path (the first gives the new
    // index's permission bits), right before the replace; the other user plants the link
    // in that moment.
    const RunResult result = RunShell(
        // -P leads the command so that only the looks at the index by its name in the
        // folder count.
        WhilePaused("newfstatat:when=2", log,
                    "-P pageindex.html " + (c.runner == 0 ? "" : As(c.runner)) + program_,
                    As(kOther) + "ln -s '" + c.target + "' pageindex.html"),
        folder_.path());
    EXPECT_EQ(Look(c.target), before) << c.target;
    if (c.refusal.empty()) {
      EXPECT_EQ(result.exit_status, 0) << result.err;
      EXPECT_EQ(ReadWholeFile(index), "05/03/2009 <a href=\"doc.html\">doc.html</a><br>\r\n");
    } else {
      ExpectReport(result, "EFCreateError",
                   "Cannot create file \"" + index + "\". " + c.refusal + ".");
      EXPECT_EQ(std::filesystem::read_symlink(index), c.target);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}),
              3);  // no temporary file
    std::filesystem::remove(index);
  }
}

TEST_F(SharedFolder, AnOldIndexOfTheUsersOwnThatCannotBeRemovedIsRewritten) {
  if (RanAgainAsRoot()) return;
  WriteDocument(folder_ / "pageindex.html", "old index", kMarch2009 - 86400);
  chown((folder_ / "pageindex.html").c_str(), kRunner, kRunner);
  chmod(folder_.path().c_str(), 0555);
  const RunResult result = RunShell("exec " + As(kRunner) + program_, folder_.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // No temporary file can be made beside it; the index never lists itself.
  EXPECT_EQ(ReadWholeFile(folder_ / "pageindex.html"),
            "05/03/2009 <a href=\"doc.html\">doc.html</a><br>\r\n");
}

// A snapshot of the folder by hard links (cp -al) shares the index's file. The rename
// replaces the index and leaves the snapshot's bytes; a rewrite in place would change
// them, so where no new file can be made the run refuses.
TEST_F(SharedFolder, AnIndexThatASnapshotAlsoLinksIsReplacedButNotRewritten) {
  if (RanAgainAsRoot()) return;
  chown(folder_.path().c_str(), kRunner, kRunner);
  chmod(folder_.path().c_str(), 0755);
  const std::string index = folder_ / "pageindex.html";
  WriteDocument(index, "old index", kMarch2009);
  chown(index.c_str(), kRunner, kRunner);
  TempFolder snapshot;
  const std::string linked = snapshot / "pageindex.html";
  ASSERT_EQ(link(index.c_str(), linked.c_str()), 0);

  RunResult result = RunShell("exec " + As(kRunner) + program_, folder_.path());
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(ReadWholeFile(index), "05/03/2009 <a href=\"doc.html\">doc.html</a><br>\r\n");
  EXPECT_EQ(ReadWholeFile(linked), "old index");

  ASSERT_EQ(unlink(index.c_str()), 0);
  ASSERT_EQ(link(linked.c_str(), index.c_str()), 0);
  chmod(folder_.path().c_str(), 0555);
  result = RunShell("exec " + As(kRunner) + program_, folder_.path());
  ExpectReport(result, "EFCreateError", "Cannot create file \"" + index + "\". Too many links.");
  EXPECT_EQ(ReadWholeFile(index), "old index");
  EXPECT_EQ(ReadWholeFile(linked), "old index");
}

}  // namespace
