// The same promises on every file system users keep documents on: local disks (ext4,
// xfs, btrfs, tmpfs, an overlay's lower layer) and those that FUSE daemons serve (exFAT,
// FAT, NTFS, a bindfs view as shared hosts set one up). One table of file systems, each
// put through the same checks by real runs of the built program; needs root, for loop
// devices, mounts and FUSE.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_folder.h"
#include "test_shell.h"

namespace {

// A kind of file system, and how this machine makes and mounts a fresh one.
struct Kind {
  const char* name;
  // Shell commands, run in a scratch folder, that mount a fresh file system at "$point".
  const char* mount;
  // Shell commands that put the folder "$name" that a check made through the mount into a
  // lower layer, where a container image holds its files; "" for none.
  const char* layer;
  bool ignores_case;    // names differing in ASCII case are one entry
  bool keeps_settings;  // a file's permission bits and user.* attributes are kept as set
};

const Kind kKinds[] = {
    {"ext4", "truncate -s 64M image && mkfs.ext4 -q -F image && mount -o loop image \"$point\"", "",
     false, true},
    {"xfs", "truncate -s 300M image && mkfs.xfs -q image && mount -o loop image \"$point\"", "",
     false, true},
    {"btrfs", "truncate -s 128M image && mkfs.btrfs -q image && mount -o loop image \"$point\"", "",
     false, true},
    {"tmpfs", "mount -t tmpfs -o size=64m tmpfs \"$point\"", "", false, true},
    {"overlay",
     "mkdir lower upper work && mount -t overlay -o "
     "lowerdir=\"$PWD/lower\",upperdir=\"$PWD/upper\",workdir=\"$PWD/work\" overlay \"$point\"",
     "umount \"$point\" && mv \"upper/$name\" lower/ && rm -rf work && mkdir work && mount -t "
     "overlay -o "
     "lowerdir=\"$PWD/lower\",upperdir=\"$PWD/upper\",workdir=\"$PWD/work\" overlay \"$point\"",
     false, true},
    {"exFAT (exfat-fuse)",
     "truncate -s 64M image && mkfs.exfat image && losetup -f --show image > device && "
     "mount.exfat-fuse \"$(cat device)\" \"$point\"",
     "", true, false},
    {"FAT (fusefat)", "truncate -s 64M image && mkfs.vfat image && fusefat -o rw+ image \"$point\"",
     "", true, false},
    {"NTFS (ntfs-3g)", "truncate -s 64M image && mkntfs -q -F -f image && ntfs-3g image \"$point\"",
     "", false, false},
    {"NTFS ignoring case (lowntfs-3g)",
     "truncate -s 64M image && mkntfs -q -F -f image && "
     "lowntfs-3g -o ignore_case image \"$point\"",
     "", true, false},
    {"bindfs --chmod-deny", "mkdir below && bindfs --chmod-deny below \"$point\"", "", false,
     false},
};

// A fresh file system of one kind, mounted while the object lives. The mounts, loop
// devices and FUSE daemons that need root are made and undone here alone.
class MountedFileSystem {
 public:
  explicit MountedFileSystem(const Kind& kind) : kind_(kind) {
    mounted_ = Run(kind.mount);
    EXPECT_TRUE(mounted_) << kind.name << ": " << ReadWholeFile(scratch_ / "errors");
  }
  ~MountedFileSystem() {
    if (!mounted_) return;
    EXPECT_TRUE(Run("umount \"$point\" && { [ ! -f device ] || losetup -d \"$(cat device)\"; }"))
        << kind_.name << ": " << ReadWholeFile(scratch_ / "errors");
  }
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  // The scratch folder the mount commands ran in, which holds what a view shows.
  const TempFolder& scratch() const { return scratch_; }
  // A fresh folder `name` on the file system, holding the built program.
  std::string NewFolder(const std::string& name) {
    const std::string folder = point_ / name;
    EXPECT_EQ(mkdir(folder.c_str(), 0755), 0) << kind_.name << ": " << folder;
    // Written, not copied: fusefat takes no copy_file_range, bindfs --chmod-deny no chmod.
    const std::string program = ReadWholeFile(PAGEINDEX_BINARY);
    const int file = open((folder + "/pageindex").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    EXPECT_TRUE(file >= 0 &&
                write(file, program.data(), program.size()) == static_cast<ssize_t>(program.size()))
        << kind_.name;
    if (file >= 0) close(file);
    return folder;
  }
  // Puts what was made in the folder `name` where the kind keeps its files at rest.
  void Settle(const std::string& name) {
    if (*kind_.layer == '\0') return;
    ASSERT_TRUE(Run("name='" + name + "'; " + kind_.layer))
        << kind_.name << ": " << ReadWholeFile(scratch_ / "errors");
  }

 private:
  // True when the shell `commands` succeed; their errors go to the file "errors". The
  // FUSE daemons stay behind and must not hold the output of the shell open.
  bool Run(const std::string& commands) {
    return RunShell("point='" + point_.path() + "'; { " + commands +
                        "; } </dev/null >/dev/null 2>>errors",
                    scratch_.path())
               .exit_status == 0;
  }

  const Kind& kind_;
  TempFolder scratch_;
  TempFolder point_;
  bool mounted_ = false;
};

// Makes a document with the last change `time`; false when the file system refuses its
// name.
bool MakeDocument(const std::string& path, std::int64_t time) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return false;
  const bool written = write(file, "x", 1) == 1;
  close(file);
  const timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
  return written && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

RunResult RunIn(const std::string& folder, const std::string& umask = "022") {
  return RunShell("umask " + umask + "; exec ./pageindex", folder);
}

std::string Note(const std::string& path) {
  char value[64];
  const ssize_t size = getxattr(path.c_str(), "user.note", value, sizeof value);
  return size < 0 ? "none" : std::string(value, static_cast<std::size_t>(size));
}

mode_t Mode(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Documents of every sort of name and time; times in even seconds, as FAT keeps them.
struct Document {
  const char* name;
  std::int64_t time;
};
const Document kDocuments[] = {
    {"a&b.html", UtcTime(1995, 6, 1, 12, 0, 0)},
    {"\xC3\xA9t\xC3\xA9.html", UtcTime(2009, 3, 5, 7, 4, 2)},
    {"colon:name.html", UtcTime(2010, 1, 1)},
    {"same-b.html", UtcTime(2020, 5, 5, 5, 5, 4)},
    {"Same-a.html", UtcTime(2020, 5, 5, 5, 5, 4)},
    {"UPPER.HTML", UtcTime(2021, 1, 1)},
    {"new.html", UtcTime(2040, 2, 29, 23, 59, 58)},
    {".hidden.html", UtcTime(2022, 1, 1)},
    {"notes.txt", UtcTime(2023, 1, 1)},
};

// The index of a folder on the file system is the index that the same names and times
// give on the machine's own disk. A name the file system refuses (FAT and exFAT refuse
// ":", fusefat all beyond ASCII) can be no document there; the test prints them.
void ExpectTheSameBytes(MountedFileSystem& disk, const Kind& kind) {
  const std::string folder = disk.NewFolder("bytes");
  std::string refused;
  for (const Document& document : kDocuments) {
    if (!MakeDocument(folder + "/" + document.name, document.time)) {
      refused += std::string(" ") + document.name;
    }
  }
  if (!refused.empty()) std::printf("%s refuses the names%s\n", kind.name, refused.c_str());
  disk.Settle("bytes");
  TempFolder local;
  InstallProgram(local);
  for (const std::string& name : FolderNames(folder)) {
    struct stat status = {};
    ASSERT_EQ(stat((folder + "/" + name).c_str(), &status), 0) << name;
    if (name == "pageindex") continue;
    ASSERT_TRUE(MakeDocument(local / name, status.st_mtim.tv_sec)) << name;
  }
  const RunResult result = RunIn(folder);
  ASSERT_EQ(result.exit_status, 0) << kind.name << ": " << result.err;
  ASSERT_EQ(RunIn(local.path()).exit_status, 0);
  EXPECT_EQ(ReadWholeFile(folder + "/pageindex.html"), ReadWholeFile(local / "pageindex.html"))
      << kind.name;
}

// The old index's permission bits and attributes are kept where the file system keeps
// them; elsewhere the run passes over them, and the new index is never more open.
void ExpectSettingsKeptOrPassedOver(MountedFileSystem& disk, const Kind& kind) {
  const std::string folder = disk.NewFolder("settings");
  const std::string index = folder + "/pageindex.html";
  ASSERT_TRUE(MakeDocument(folder + "/doc.html", kMarch2009));
  ASSERT_TRUE(MakeDocument(index, kMarch2009));
  // As the file system takes them, or not: a 0644 index's bits stand wherever chmod fails.
  chmod(index.c_str(), 0640);
  setxattr(index.c_str(), "user.note", "kept", 4, 0);
  disk.Settle("settings");
  const mode_t old_mode = Mode(index);
  const std::string old_note = Note(index);
  // Under a tight umask the new index's bits must be widened to the old one's.
  const RunResult result = RunIn(folder, "077");
  ASSERT_EQ(result.exit_status, 0) << kind.name << ": " << result.err;
  EXPECT_EQ(ReadWholeFile(index), Line("05/03/2009", "doc.html")) << kind.name;
  const mode_t mode = Mode(index);
  if (kind.keeps_settings) {
    EXPECT_EQ(mode, 0640u) << kind.name;
    EXPECT_EQ(Note(index), "kept") << kind.name;
  } else {
    EXPECT_EQ(mode & ~old_mode, 0u)
        << kind.name << std::oct << ": " << mode << " after " << old_mode;
  }
  std::printf("%s: mode %o note %s kept as %o note %s\n", kind.name, old_mode, old_note.c_str(),
              mode, Note(index).c_str());
}

// An old index under another spelling is the index in a folder that ignores case, never
// listed and replaced by the program's spelling; elsewhere it is a document.
void ExpectAnOldIndexUnderAnotherCase(MountedFileSystem& disk, const Kind& kind) {
  const std::string folder = disk.NewFolder("case");
  ASSERT_TRUE(MakeDocument(folder + "/doc.html", kMarch2009));
  ASSERT_TRUE(MakeDocument(folder + "/PAGEINDEX.HTML", UtcTime(2030, 1, 1)));
  disk.Settle("case");
  const RunResult result = RunIn(folder);
  ASSERT_EQ(result.exit_status, 0) << kind.name << ": " << result.err;
  const std::string doc_line = Line("05/03/2009", "doc.html");
  if (kind.ignores_case) {
    EXPECT_EQ(ReadWholeFile(folder + "/pageindex.html"), doc_line) << kind.name;
    EXPECT_EQ(FolderNames(folder),
              (std::vector<std::string>{"doc.html", "pageindex", "pageindex.html"}))
        << kind.name;
  } else {
    EXPECT_EQ(ReadWholeFile(folder + "/pageindex.html"),
              Line("01/01/2030", "PAGEINDEX.HTML") + doc_line)
        << kind.name;
  }
}

// Runs that overlap each exit 0 and leave one whole run's index.
void ExpectOverlappingRunsToSucceed(MountedFileSystem& disk, const Kind& kind) {
  const std::string folder = disk.NewFolder("overlap");
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(
        MakeDocument(folder + "/document-" + std::to_string(i) + ".html", kMarch2009 + 2 * i));
  }
  disk.Settle("overlap");
  ASSERT_EQ(RunIn(folder).exit_status, 0) << kind.name;
  const std::string single = ReadWholeFile(folder + "/pageindex.html");
  // Three rounds of eight runs started together; the count of those that failed.
  TempFolder reports;
  const std::string errors = reports / "errors";
  const RunResult rounds = RunShell(
      "failed=0; for round in 1 2 3; do pids=; "
      "for i in 1 2 3 4 5 6 7 8; do ./pageindex 2>>'" +
          errors +
          "' & pids=\"$pids $!\"; done; "
          "for pid in $pids; do wait $pid || failed=$((failed + 1)); done; done; echo $failed",
      folder);
  EXPECT_EQ(rounds.out, "0\n") << kind.name << ": " << rounds.err << ReadWholeFile(errors);
  EXPECT_EQ(ReadWholeFile(folder + "/pageindex.html"), single) << kind.name;
  EXPECT_EQ(Temporaries(folder), 0) << kind.name;
}

TEST(FileSystems, EveryFileSystemKeepsTheSamePromises) {
  if (RanAgainAsRoot()) return;  // loop devices, mounts and FUSE
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    MountedFileSystem disk(kind);
    if (!disk.mounted()) continue;
    ExpectTheSameBytes(disk, kind);
    ExpectSettingsKeptOrPassedOver(disk, kind);
    ExpectAnOldIndexUnderAnotherCase(disk, kind);
    ExpectOverlappingRunsToSucceed(disk, kind);
  }
}

TEST(FileSystems, AnIndexMadePrivateWhileARunWritesIsNeverReplacedByAMoreOpenOne) {
  if (RanAgainAsRoot()) return;  // FUSE
  // A view that denies chmod, its attributes never cached, so that the run sees the
  // change made beneath it at once.
  const Kind view = {"bindfs --chmod-deny",
                     "mkdir below && bindfs --chmod-deny -o attr_timeout=0,entry_timeout=0 below "
                     "\"$point\"",
                     "", false, false};
  MountedFileSystem disk(view);
  ASSERT_TRUE(disk.mounted());
  const std::string folder = disk.NewFolder("private");
  const std::string index = folder + "/pageindex.html";
  ASSERT_TRUE(MakeDocument(folder + "/doc.html", kMarch2009));
  ASSERT_TRUE(MakeDocument(index, kMarch2009));
  TempFolder logs;
  // The new index is written with the old one's bits, 0644, when the old one is made
  // private beneath the view (at the run's third look at the index by its name in the
  // folder: the listing's was the first, and the second gave those bits): the view cannot
  // narrow the new one's. Run from elsewhere, where no such name stands, so that strace
  // takes the name as given.
  const RunResult result =
      RunShell(WhilePaused("newfstatat:when=3", logs / "trace",
                           "-P pageindex.html '" + folder + "/pageindex'",
                           "chmod 600 '" + (disk.scratch() / "below/private/pageindex.html") + "'"),
               logs.path());
  ExpectReport(result, "EFCreateError",
               "Cannot create file \"" + index + "\". Operation not permitted.");
  EXPECT_EQ(ReadWholeFile(index), "x");
  EXPECT_EQ(Mode(index), 0600u);
  EXPECT_EQ(Temporaries(folder), 0);
}

}  // namespace
