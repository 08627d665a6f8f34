// What the rooms of the Linux platform share: the owner of a file descriptor, the
// failure of the last call, and the file the program runs from.
#pragma once

#include <sys/stat.h>

#include <unistd.h>
#include <cstddef>

#include <string>
#include <utility>

#include "platform/system_result.h"

namespace linux_platform {

// A failure the system reported with `code`.
SystemError Failure(int code);

// The failure of the last system call, as errno tells it.
SystemError LastFailure();

// An open file descriptor, closed when it ends unless it was released; moved, never
// copied.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }

  bool is_open() const { return descriptor_ >= 0; }
  int get() const { return descriptor_; }
  // Hands the descriptor over to a new owner.
  int Release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

// Writes all `size` bytes to `file`. One request may be cut by the kernel (at about
// 2 GiB, or on a signal); the rest is sent until it is all out or the system refuses.
SystemResult<void> WriteAll(int file, const char* data, std::size_t size);

// The system's own view of the running executable: the file it runs from, even
// when that file has since been removed or replaced.
inline constexpr const char* kRunningExecutable = "/proc/self/exe";

// The status of the file the program runs from; false when the system cannot tell.
// Opened rather than looked up by name, so that it needs no read permission and
// works where a loader stands between the program and the system (valgrind).
bool GetRunningFileStatus(struct stat& status);

// True when the two statuses are those of one file.
bool IsSameFile(const struct stat& a, const struct stat& b);

// True when `status` is that of the file the program runs from.
bool IsRunningFile(const struct stat& status);

// Where a file is reached: a name in an open folder, or a path (`folder` AT_FDCWD).
struct Place {
  int folder;
  std::string name;
};

}  // namespace linux_platform
