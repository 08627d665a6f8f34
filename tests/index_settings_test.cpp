// What a replaced index keeps of the old one: its permission bits, its group where the
// runner may set it, its ACL and extended attributes, so that a web server that could
// read the old index reads the new one. Real runs as root and as another user (setpriv),
// under a tight and a loose umask; needs root.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_folder.h"
#include "test_shell.h"

namespace {

constexpr gid_t kWebGroup = 33;  // www-data, the web server's user and group
constexpr uid_t kRunner = 65534;

// The value of the extended attribute `name` of `path`, or "none".
std::string Attribute(const std::string& path, const char* name) {
  std::vector<char> value(4096);
  const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
  return size < 0 ? "none" : std::string(value.data(), static_cast<std::size_t>(size));
}

struct Settings {
  mode_t mode;
  gid_t group;
  std::string acl;   // the raw access ACL, or "none"
  std::string note;  // the attribute user.note, or "none"
};

Settings SettingsOf(const std::string& path) {
  struct stat status = {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return {status.st_mode & 07777, status.st_gid, Attribute(path, "system.posix_acl_access"),
          Attribute(path, "user.note")};
}

bool operator==(const Settings& a, const Settings& b) {
  return a.mode == b.mode && a.group == b.group && a.acl == b.acl && a.note == b.note;
}

std::ostream& operator<<(std::ostream& out, const Settings& s) {
  return out << std::oct << s.mode << std::dec << " group " << s.group << " acl "
             << (s.acl == "none" ? "none" : "set") << " note " << s.note;
}

TEST(IndexSettings, AReplacedIndexKeepsTheOldOnesPermissionsGroupAclAndAttributes) {
  if (RanAgainAsRoot()) return;  // the runs change users through setpriv
  struct Case {
    const char* old_index;  // commands that make pageindex.html, or "" for no old index
    const char* runner;     // "root", "user", or "user+www" (a member of www-data)
    const char* umask;
    bool web_server_reads;  // whether www-data may read the new index
    bool group_kept;        // else the group is the runner's own
  };
  const Case cases[] = {
      // The cron job of a web root: root, a tight umask, the server allowed by group or ACL.
      {"chgrp www-data $i && chmod 640 $i && setfacl -m u:www-data:r $i && setfattr -n user.note "
       "-v kept $i",
       "root", "077", true, true},
      {"chgrp www-data $i && chmod 640 $i", "root", "077", true, true},
      // A loose umask does not open up a private index.
      {"chgrp www-data $i && chmod 640 $i", "root", "022", true, true},
      {"chmod 600 $i", "root", "022", false, true},
      {"chmod 644 $i", "root", "077", true, true},
      // A user who is no member of the old group: the group is the user's own, the ACL stays.
      {"chgrp www-data $i && chmod 640 $i && setfacl -m u:www-data:r $i", "user", "077", true,
       false},
      {"chgrp www-data $i && chmod 660 $i && setfattr -n user.note -v kept $i", "user", "077",
       false, false},
      {"chgrp www-data $i && chmod 640 $i", "user+www", "022", true, true},
      // An index its owner made read-only: the new file is written, and its attributes set,
      // before it takes the old one's bits.
      {"chmod 444 $i && setfattr -n user.note -v kept $i", "user", "022", true, true},
      // An ACL the new file takes from the folder's default goes where the old index had none.
      {"setfacl -d -m u:www-data:r . && chmod 600 $i && setfacl -b $i", "root", "022", false, true},
      // No old index: a plain new file.
      {"", "root", "077", false, true},
      {"", "user", "022", true, true},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string runner = c.runner;
    const bool user = runner != "root";
    const std::string program = InstallProgram(folder);
    WriteDocument(folder / "doc.html", "x", kMarch2009);
    if (user) chown(folder.path().c_str(), kRunner, kRunner);
    const std::string index = folder / "pageindex.html";
    if (*c.old_index != '\0') {
      WriteDocument(index, "old index", kMarch2009);
      if (user) chown(index.c_str(), kRunner, kRunner);
      ASSERT_EQ(
          RunShell(std::string("i=pageindex.html; ") + c.old_index, folder.path()).exit_status, 0)
          << c.old_index;
    }
    const Settings old = *c.old_index != '\0' ? SettingsOf(index) : Settings{};
    const std::string as_runner =
        !user
            ? ""
            : "setpriv --reuid=65534 --regid=65534 " +
                  (runner == "user" ? "--clear-groups" : "--groups=" + std::to_string(kWebGroup)) +
                  " -- ";
    const RunResult result =
        RunShell("umask " + std::string(c.umask) + "; exec " + as_runner + program, folder.path());
    ASSERT_EQ(result.exit_status, 0) << c.old_index << ": " << result.err;
    ASSERT_EQ(ReadWholeFile(index), "05/03/2009 <a href=\"doc.html\">doc.html</a><br>\r\n");

    Settings expected = old;
    if (*c.old_index == '\0') {
      expected = {0666 & ~static_cast<mode_t>(std::stoi(c.umask, nullptr, 8)), user ? kRunner : 0,
                  "none", "none"};
    } else if (!c.group_kept) {
      expected.group = kRunner;
    }
    EXPECT_EQ(SettingsOf(index), expected) << c.old_index << " as " << runner;
    const bool reads =
        RunShell("exec setpriv --reuid=33 --regid=33 --clear-groups -- cat pageindex.html",
                 folder.path())
            .exit_status == 0;
    EXPECT_EQ(reads, c.web_server_reads) << c.old_index << " as " << runner;
    EXPECT_EQ(Temporaries(folder.path()), 0);
  }
}

}  // namespace
