// The running program as the system sees it: its start-up, its own path, and the
// console that a failure is reported to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system_result.h"

// The longest path either system takes, in bytes of the program's text: 4,096 on Linux,
// 32,767 UTF-16 units on Windows, each of at most three bytes in UTF-8.
inline constexpr std::size_t kLongestPathText = 3 * 32767;

// Room for one failure report, including its terminating NUL: the longest path whole, and
// beside it a name in its folder, the module's name, the report's own words and the
// system's reason (255 UTF-16 units each at most, in UTF-8).
inline constexpr std::size_t kFailureReportSize = kLongestPathText + 4096;

// The console a run reports to, as far as it matters for keeping its window open.
struct ConsoleFacts {
  // How many processes share the console; 0 when the process has none.
  std::uint32_t processes = 0;
  // Whether the console has a window, and whether that window is shown.
  enum class Window { kNone, kHidden, kShown } window = Window::kNone;
  // Whether standard input and standard error are that console, not redirected.
  bool input_is_console = false;
  bool error_is_console = false;
};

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
  // How a line of text ends on standard error, as the system's own tools read it: LF on
  // Linux, CR LF on Windows.
  virtual const char* LineEnd() const = 0;
  // The console the process reports to. Asked only after a failure, as finding out may
  // load more of the system. Uses no dynamic memory.
  virtual ConsoleFacts DescribeConsole() = 0;
  // Returns when a key is pressed on the console of standard input (a modifier key alone
  // does not count) or after `milliseconds`, whichever comes first. Uses no dynamic memory.
  virtual void WaitForKey(std::uint32_t milliseconds) = 0;
};
