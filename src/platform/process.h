// The running program as the system sees it: its start-up, its own path, and the
// console that a failure is reported to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system_result.h"

// Room for one failure report, including its terminating NUL.
inline constexpr std::size_t kFailureReportSize = 1024;

// The process of the run.
class Process {
 public:
  virtual ~Process() = default;

  // Prepares the process for the run: puts the user's locale in force (one that is not
  // installed leaves the default) and makes failed writes come back as failures rather
  // than end the process. Raises std::bad_alloc when memory runs out on the way.
  virtual void StartUp() = 0;
  // The full path of the running executable, exactly as the system reports it; an
  // error when the system cannot report it whole, or when that path no longer names
  // the running file (it was removed, replaced or moved).
  virtual SystemResult<std::string> ExecutablePath() = 0;

  // The file name (without folder) of the module holding `address`, as a
  // NUL-terminated text in `module`, and the address's offset from the module's base.
  // Uses no dynamic memory, so it works when memory is exhausted.
  virtual void DescribeCodeAddress(const void* address, char* module, std::size_t module_size,
                                   std::uintptr_t& offset) = 0;
  // Converts a failure report (at most kFailureReportSize bytes) in place to the
  // console's code page and returns its new length, which is never more than `length`.
  // Uses no dynamic memory.
  virtual std::size_t ToConsoleCodePage(char* text, std::size_t length) = 0;
  // Writes bytes to the standard error stream; the outcome is not used.
  virtual void WriteStandardError(const char* data, std::size_t size) = 0;
};
