#include "platform/linux/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <new>
#include <optional>
#include <utility>

#include "platform/linux/shared.h"

namespace linux_platform {
namespace {

bool EndsWithIgnoringAsciiCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

PackedFileTime PackLocalTime(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return seconds < 0 ? kEarliestPackedTime : kLatestPackedTime;
  }
  return PackLocalDateTime(static_cast<long>(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour, local.tm_min, local.tm_sec);
}

// Closes a folder stream of opendir.
struct CloseFolderStream {
  void operator()(DIR* stream) const { closedir(stream); }
};

// An open folder stream, owned from the call that opens it.
using FolderStream = std::unique_ptr<DIR, CloseFolderStream>;

// Lists the regular files of a folder whose names end in a given text (ASCII case
// ignored), following symbolic links; entries that vanish, links that lead nowhere
// and links into folders the user cannot search are passed over.
class LinuxFolderListing final : public FolderListing {
 public:
  LinuxFolderListing(FolderStream folder, std::string ending, std::string also_starting)
      : folder_(std::move(folder)),
        ending_(std::move(ending)),
        also_starting_(std::move(also_starting)) {}

  ListingStep Next() override {
    for (;;) {
      errno = 0;
      const dirent* raw = readdir(folder_.get());
      if (raw == nullptr) {
        if (errno != 0) return ListingFailure{LastFailure(), std::nullopt};
        return ListingEnd{};
      }
      const std::string_view name = raw->d_name;
      if (!also_starting_.empty() && name.starts_with(also_starting_)) {
        FolderEntry entry;
        entry.name = name;
        entry.unexamined = true;
        return entry;
      }
      if (!EndsWithIgnoringAsciiCase(name, ending_)) continue;
      struct stat status = {};
      if (fstatat(dirfd(folder_.get()), raw->d_name, &status, 0) != 0) {
        // Passing over an entry for any other reason would leave a document out of
        // the index unnoticed.
        const int error = errno;
        if (error == ENOENT || error == ELOOP || error == EACCES || error == ENOTDIR ||
            error == ENAMETOOLONG) {
          continue;
        }
        if (error == ENOMEM) throw std::bad_alloc();
        return ListingFailure{Failure(error), name};
      }
      FolderEntry entry;
      entry.name = name;
      entry.kind = S_ISREG(status.st_mode)   ? EntryKind::kFile
                   : S_ISDIR(status.st_mode) ? EntryKind::kFolder
                                             : EntryKind::kOther;
      entry.hidden = name.front() == '.';
      entry.instant = ToChangeInstant(status.st_mtim.tv_sec);
      // Documents often share their time (an unpacked archive, a generated site),
      // and the local-time conversion is the dearest step per document.
      if (status.st_mtim.tv_sec != last_seconds_ || !have_last_) {
        last_seconds_ = status.st_mtim.tv_sec;
        last_time_ = PackLocalTime(last_seconds_);
        have_last_ = true;
      }
      entry.time = last_time_;
      return entry;
    }
  }

 private:
  FolderStream folder_;
  std::string ending_;
  std::string also_starting_;
  bool have_last_ = false;
  std::time_t last_seconds_ = 0;
  PackedFileTime last_time_ = 0;
};

}  // namespace

SystemResult<std::unique_ptr<FolderListing>> OpenFolderListing(int folder, std::string_view ending,
                                                               std::string_view also_starting) {
  Descriptor listed(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!listed.is_open()) return LastFailure();
  FolderStream stream(fdopendir(listed.get()));
  if (stream == nullptr) return LastFailure();
  listed.Release();
  return std::unique_ptr<FolderListing>(std::make_unique<LinuxFolderListing>(
      std::move(stream), std::string(ending), std::string(also_starting)));
}

}  // namespace linux_platform
