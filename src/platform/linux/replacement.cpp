#include "platform/linux/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/shared.h"

namespace linux_platform {
namespace {

// The error under which the program refuses to replace `status`, what stands at the
// index path, as a refused open of the old index would give it; none for a regular file
// of the user's own. A second link is no reason: a rename never writes into the old file.
SystemResult<void> RefusalToReplace(const struct stat& status) {
  if (IsRunningFile(status)) return Failure(ETXTBSY);
  if (S_ISDIR(status.st_mode)) return Failure(EISDIR);
  if (status.st_uid != geteuid()) return Failure(EACCES);
  if (S_ISLNK(status.st_mode)) return Failure(ELOOP);
  if (!S_ISREG(status.st_mode)) return Failure(EPERM);
  return {};
}

// The extended attributes that are the index's own settings: the user's own and the
// security modules' labels. Others (trusted ones, hashes of the old contents) are not.
bool IsCarriedAttribute(std::string_view name) {
  return name.starts_with("user.") || name == "security.selinux" || name == "security.SMACK64";
}

// The access ACL, which is carried after the mode.
constexpr char kAccessAcl[] = "system.posix_acl_access";

// True when a failed read or change of a setting means only that the file system or the
// system's rules keep this user from carrying it over, which `sed -i` and `cp -p` pass
// over too: FUSE daemons answer ENOSYS or EINVAL for calls they lack, shared hosts deny
// chmod with EPERM, a setting may lie on a read-only layer (ENOTSUP is EOPNOTSUPP on
// Linux).
bool IsNotCarried(int error) {
  return error == ENOTSUP || error == EPERM || error == EACCES || error == ENOSYS ||
         error == EINVAL || error == EROFS;
}

// True when a failed look at the old index means that it is gone from its path, renamed
// over by another run; a file system that works by path forgets it (ENOENT), a network
// one calls its handle stale.
bool IsVanished(int error) { return error == ENOENT || error == ESTALE; }

// Reads the names (when `name` is null) or the value of one extended attribute of the
// file at `source`, or of the open file `file` when `source` is empty, into `bytes`;
// returns 0 or the error code.
int ReadAttribute(const std::string& source, int file, const char* name, std::vector<char>& bytes) {
  const auto fetch = [&](char* into, std::size_t size) {
    if (!source.empty()) {
      return name == nullptr ? listxattr(source.c_str(), into, size)
                             : getxattr(source.c_str(), name, into, size);
    }
    return name == nullptr ? flistxattr(file, into, size) : fgetxattr(file, name, into, size);
  };
  for (;;) {
    const ssize_t size = fetch(nullptr, 0);
    if (size < 0) return errno;
    bytes.resize(static_cast<std::size_t>(size));
    const ssize_t got = fetch(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<std::size_t>(got));
      return 0;
    }
    // The attribute grew in between.
    if (errno != ERANGE) return errno;
  }
}

// The settings of an old index that the new one takes over.
struct OldSettings {
  mode_t mode = 0;
  gid_t group = 0;
  std::vector<std::pair<std::string, std::vector<char>>> attributes;  // IsCarriedAttribute
  bool has_acl = false;
  std::vector<char> acl;  // the access ACL, when it has one
};

// Reads the settings of the file open as `from`, whose status is `status`. A setting the
// file system does not tell (IsNotCarried) is left out: the new file keeps its own.
SystemResult<OldSettings> ReadSettings(int from, const struct stat& status) {
  // `from` is opened for its name alone, which reads no attributes; its entry in /proc
  // leads to the very same file.
  const std::string source = "/proc/self/fd/" + std::to_string(from);
  OldSettings settings;
  settings.mode = status.st_mode & 07777;
  settings.group = status.st_gid;
  std::vector<char> names;
  int error = ReadAttribute(source, -1, nullptr, names);
  if (error != 0 && !IsNotCarried(error)) return Failure(error);
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (!IsCarriedAttribute(name)) continue;
    std::vector<char> value;
    error = ReadAttribute(source, -1, name, value);
    if (error == ENODATA || IsNotCarried(error)) continue;
    if (error != 0) return Failure(error);
    settings.attributes.emplace_back(name, std::move(value));
  }
  error = ReadAttribute(source, -1, kAccessAcl, settings.acl);
  if (error != 0 && error != ENODATA && !IsNotCarried(error)) return Failure(error);
  settings.has_acl = error == 0;
  return settings;
}

// Gives the file open as `to` the settings of the old index where its own differ; each
// call that would change nothing is left out, since some file systems refuse it all the
// same. A setting the file system or the system does not let the runner set is passed
// over, unless the new file would then be more open than the old one: 0 or the error code.
int CarrySettings(const OldSettings& settings, int to) {
  struct stat own = {};
  if (fstat(to, &own) != 0) return errno;
  // A group the user is no member of stays the new file's, as with `sed -i`.
  if (own.st_gid != settings.group && fchown(to, static_cast<uid_t>(-1), settings.group) != 0 &&
      !IsNotCarried(errno)) {
    return errno;
  }
  std::vector<char> value;
  for (const auto& [name, old_value] : settings.attributes) {
    if (ReadAttribute("", to, name.c_str(), value) == 0 && value == old_value) continue;
    if (fsetxattr(to, name.c_str(), old_value.data(), old_value.size(), 0) != 0 &&
        !IsNotCarried(errno)) {
      return errno;
    }
  }
  // After the attributes, which a user other than root sets only on a writable file.
  // The owner's write permission is no opening to others: the owner may always give it.
  const mode_t mode = own.st_mode & 07777;
  if (mode != settings.mode && fchmod(to, settings.mode) != 0 &&
      (!IsNotCarried(errno) || (mode & ~settings.mode & ~mode_t{S_IWUSR}) != 0)) {
    return errno;
  }
  // After the mode, since the group's permission bits are the ACL's mask. An ACL that the
  // new file took from the folder's default goes where the old index had none: left, it
  // would open the new index to more users than the old one.
  const bool has_acl = ReadAttribute("", to, kAccessAcl, value) == 0;
  if (settings.has_acl && (!has_acl || value != settings.acl) &&
      fsetxattr(to, kAccessAcl, settings.acl.data(), settings.acl.size(), 0) != 0 &&
      !IsNotCarried(errno)) {
    return errno;
  }
  if (!settings.has_acl && has_acl && fremovexattr(to, kAccessAcl) != 0) return errno;
  return 0;
}

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// How often a rename that a file system cannot do over a file is tried again, while
// overlapping runs put their index back between removal and rename.
constexpr int kRenamesOverOtherRuns = 64;

}  // namespace

mode_t ModeToReplace(const Place& index) {
  struct stat old = {};
  if (fstatat(index.folder, index.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(old.st_mode)) {
    return 0666;
  }
  return (old.st_mode & 0777) | S_IWUSR;
}

SystemResult<void> PrepareReplacement(const Place& index, int file) {
  // What stands at the path may be renamed over by other runs while it is looked at;
  // each look finds what stands there now.
  for (int look = 0; look < kLooksAtTheOldIndex; ++look) {
    struct stat named = {};
    if (fstatat(index.folder, index.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return {};
      if (IsVanished(errno)) continue;
      return LastFailure();
    }
    // A file that another run replaces in this very moment may be seen with no link
    // left; what stands at the path then is that run's new index, looked at again.
    if (named.st_nlink == 0) continue;
    if (SystemResult<void> refusal = RefusalToReplace(named); !refusal.ok()) return refusal;
    // The settings come from the very file examined. Opened for its name alone, it
    // needs no permission and starts no device, should another one stand there now.
    const Descriptor old(openat(index.folder, index.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!old.is_open()) {
      if (IsVanished(errno)) continue;
      return LastFailure();
    }
    struct stat opened = {};
    if (fstat(old.get(), &opened) != 0) {
      if (IsVanished(errno)) continue;
      return LastFailure();
    }
    if (!IsSameFile(named, opened)) continue;
    SystemResult<OldSettings> settings = ReadSettings(old.get(), opened);
    if (!settings.ok()) {
      if (IsVanished(settings.error().code)) continue;
      return settings.error();
    }
    if (const int error = CarrySettings(settings.value(), file); error != 0) {
      return Failure(error);
    }
    return {};
  }
  // Other runs kept replacing the old index under every look: it is taken as gone, and
  // the new one keeps the permission bits it was made with, those of an old index.
  return {};
}

SystemResult<void> ReplaceFile(const Place& temporary, const Place& index) {
  // A rename over a file never gives EEXIST but from a file system that cannot do it,
  // as fusefat on FUSE 3: there the old index goes first. Other runs may put theirs
  // back in between, each to be removed in turn.
  for (int attempt = 1;; ++attempt) {
    if (renameat(temporary.folder, temporary.name.c_str(), index.folder, index.name.c_str()) == 0) {
      return {};
    }
    if (errno != EEXIST || attempt == kRenamesOverOtherRuns) return LastFailure();
    if (unlinkat(index.folder, index.name.c_str(), 0) != 0 && errno != ENOENT) {
      return LastFailure();
    }
  }
}

SystemResult<void> SyncReplacement(const Place& index) {
  // The new entry is on the storage only once its folder is synced: the open folder it
  // is in, or the one its path names now.
  const Descriptor named(index.folder != AT_FDCWD ? -1
                                                  : open(FolderOf(index.name).c_str(),
                                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (index.folder == AT_FDCWD && !named.is_open()) return LastFailure();
  const int folder = named.is_open() ? named.get() : index.folder;
  // File systems that sync no folders say so with these (as PostgreSQL and SQLite read them).
  if (fsync(folder) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    return LastFailure();
  }
  // A file system that shut down on a fault (xfs) reports the folder synced all the same,
  // though nothing more reaches its disk; it refuses every look at its files then.
  struct stat status = {};
  if (fstat(folder, &status) != 0) return LastFailure();
  return {};
}

}  // namespace linux_platform
