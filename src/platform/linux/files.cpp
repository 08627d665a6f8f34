#include "platform/linux/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/folder_listing.h"
#include "platform/linux/replacement.h"
#include "platform/linux/shared.h"
#include "platform/temporary_tag.h"

namespace linux_platform {
namespace {

// The error code under which an index file just opened is refused, or 0 when it is
// a regular file of the user's own that nothing else links to, and so may be cut.
int RefusalOfIndexFile(int file) {
  struct stat status = {};
  if (fstat(file, &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EPERM;
  if (status.st_uid != geteuid()) return EACCES;
  if (status.st_nlink != 1) return EMLINK;
  return 0;
}

// True when `place` still names the file open as `file`, false when it names another or
// none; an error when a look failed for another reason than the name's being gone.
SystemResult<bool> StillNames(const Place& place, int file) {
  struct stat named = {};
  struct stat opened = {};
  if (fstatat(place.folder, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return LastFailure();
  }
  if (fstat(file, &opened) != 0) return LastFailure();
  return IsSameFile(named, opened);
}

// A new temporary file's tag, from the system's randomness.
std::string RandomTag() {
  TagBytes bytes;
  const std::size_t count = bytes.size();
  std::size_t got = 0;
  while (got < count) {
    const ssize_t result = getrandom(bytes.data() + got, count - got, 0);
    if (result > 0) {
      got += static_cast<std::size_t>(result);
    } else if (errno != EINTR) {
      // Without the system's randomness the exclusive create still keeps names apart.
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      for (; got < count; ++got) {
        bytes[got] = static_cast<unsigned char>(static_cast<unsigned long>(now.tv_nsec) * 31u +
                                                got * 7u + static_cast<unsigned long>(getpid()));
      }
    }
  }
  return MakeTemporaryTag(bytes);
}

class LinuxFileSystem final : public FileSystem {
 public:
  SystemResult<std::unique_ptr<FolderListing>> OpenFolder(const std::string& folder,
                                                          std::string_view ending,
                                                          std::string_view also_starting) override {
    Descriptor opened(open(folder.empty() ? "." : folder.c_str(),
                           O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC));
    if (!opened.is_open()) return LastFailure();
    SystemResult<std::unique_ptr<FolderListing>> listing =
        OpenFolderListing(opened.get(), ending, also_starting);
    if (listing.ok()) {
      folder_.reset();
      folder_.emplace(std::move(opened));
      folder_path_ = folder;
    }
    return listing;
  }

  SystemResult<FileHandle> CreateIndexFile(const std::string& path) override {
    const Place at = PlaceOf(path);
    // Others may write the folder and plant anything at the path: a link is not
    // followed, a FIFO does not hold the open up, and what was opened is examined
    // before it is cut, so that nothing but the user's own index is ever changed.
    Descriptor file(openat(at.folder, at.name.c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                           0666));
    if (!file.is_open()) return LastFailure();
    int refusal = RefusalOfIndexFile(file.get());
    if (refusal == 0 && (fcntl(file.get(), F_SETFL, 0) != 0 || ftruncate(file.get(), 0) != 0)) {
      refusal = errno;
    }
    if (refusal != 0) return Failure(refusal);
    return FileHandle(*this, file.Release());
  }

  SystemResult<NewTemporaryFile> CreateTemporaryFile(const std::string& path_prefix,
                                                     const std::string& replaced) override {
    const mode_t mode = ModeToReplace(PlaceOf(replaced));
    int missed = 0;
    for (;;) {
      std::string path = path_prefix + RandomTag();
      const Place at = PlaceOf(path);
      // A name planted by another user is neither followed nor opened.
      Descriptor file(openat(at.folder, at.name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
      if (!file.is_open()) {
        if (errno == EEXIST) continue;
        // A FUSE daemon may lose track of the folder for a moment while other runs rename
        // in it (fusefat answers ENOENT); a folder that is gone stays gone.
        if (errno == ENOENT && ++missed < kLooksAtTheOldIndex) continue;
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
          return NewTemporaryFile(ClosedFolder{});
        }
        return LastFailure();
      }
      // The lock tells other runs that the file is in use. One of them may have taken
      // the file for a leftover and removed it before the lock was had.
      int locked = 0;
      while ((locked = flock(file.get(), LOCK_EX)) != 0 && errno == EINTR) {
      }
      SystemResult<bool> still = locked == 0 ? StillNames(at, file.get()) : LastFailure();
      if (!still.ok()) {
        // As far as anyone can tell the file is this run's, made a moment ago: it goes.
        unlinkat(at.folder, at.name.c_str(), 0);
        return still.error();
      }
      if (still.value()) {
        return NewTemporaryFile(TemporaryFile{FileHandle(*this, file.Release()), std::move(path)});
      }
    }
  }

  SystemResult<void> WriteToFile(const FileHandle& file, const char* data,
                                 std::size_t size) override {
    return WriteAll(DescriptorOf(file), data, size);
  }

  SystemResult<void> SyncFile(const FileHandle& file) override {
    if (fsync(DescriptorOf(file)) != 0) return LastFailure();
    return {};
  }

  SystemResult<void> PrepareReplacement(const std::string& path, const FileHandle& file) override {
    return linux_platform::PrepareReplacement(PlaceOf(path), DescriptorOf(file));
  }

  SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path) override {
    return linux_platform::ReplaceFile(PlaceOf(temporary), PlaceOf(path));
  }

  SystemResult<void> SyncReplacement(const std::string& path) override {
    return linux_platform::SyncReplacement(PlaceOf(path));
  }

  void RemoveLeftover(const std::string& path) override {
    const Place at = PlaceOf(path);
    const Descriptor file(openat(at.folder, at.name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.is_open()) return;
    struct stat status = {};
    // A run that still writes its temporary file holds its lock.
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      return;
    }
    const SystemResult<bool> still = StillNames(at, file.get());
    if (still.ok() && still.value()) unlinkat(at.folder, at.name.c_str(), 0);
  }

  void RemoveFile(const std::string& path) override {
    const Place at = PlaceOf(path);
    unlinkat(at.folder, at.name.c_str(), 0);
  }

  bool Exists(const std::string& path) override {
    const Place at = PlaceOf(path);
    struct stat status = {};
    return fstatat(at.folder, at.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  // Where `path` is reached: by its name in the folder last listed when it lies there, so
  // that a run stays in the folder it listed and no path passes the system's limit.
  Place PlaceOf(const std::string& path) const {
    if (folder_.has_value() && path.size() > folder_path_.size() &&
        path.starts_with(folder_path_) &&
        path.find('/', folder_path_.size()) == std::string::npos) {
      return {folder_->get(), path.substr(folder_path_.size())};
    }
    return {AT_FDCWD, path};
  }

  // The descriptor of a file this file system opened.
  static int DescriptorOf(const FileHandle& file) { return static_cast<int>(file.system_handle()); }

  SystemResult<void> CloseFile(std::intptr_t system_handle) override {
    if (close(static_cast<int>(system_handle)) != 0) return LastFailure();
    return {};
  }

  // The folder last listed, held open, and its path as OpenFolder was given it.
  std::optional<Descriptor> folder_;
  std::string folder_path_;
};

}  // namespace

FileSystem& SystemFiles() {
  static LinuxFileSystem files;
  return files;
}

}  // namespace linux_platform
