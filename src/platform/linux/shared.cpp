#include "platform/linux/shared.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

// A 32-bit system examines a document of 2 GiB or more, or one dated past 2038 or
// before 1901, only with 64-bit sizes and times, which the build asks the C library for.
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits (_FILE_OFFSET_BITS=64)");
static_assert(sizeof(std::time_t) == 8, "time_t must have 64 bits (_TIME_BITS=64)");

namespace linux_platform {
namespace {

std::string ErrorText(int code) { return std::strerror(code); }

}  // namespace

SystemError Failure(int code) { return {code, ErrorText}; }

SystemError LastFailure() { return Failure(errno); }

SystemResult<void> WriteAll(int file, const char* data, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t result = write(file, data + written, size - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      return LastFailure();
    }
    // Nothing written, and no reason given: the device is full.
    if (result == 0) return Failure(ENOSPC);
    written += static_cast<std::size_t>(result);
  }
  return {};
}

bool GetRunningFileStatus(struct stat& status) {
  const Descriptor file(open(kRunningExecutable, O_PATH | O_CLOEXEC));
  return file.is_open() && fstat(file.get(), &status) == 0;
}

bool IsSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsRunningFile(const struct stat& status) {
  struct stat running = {};
  return GetRunningFileStatus(running) && IsSameFile(running, status);
}

}  // namespace linux_platform
