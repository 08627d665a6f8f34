#include "failure_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Raising a failure allocates the exception object with malloc, and the C++ runtime's
// own emergency reserve for that is missing when start-up itself was short of memory.
constexpr std::size_t kFailureMemorySize = 64 * 1024;
void* failure_memory = nullptr;

void GiveBackFailureMemory() {
  std::free(failure_memory);
  failure_memory = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// Appends within a fixed buffer, silently stopping at its end.
class FixedText {
 public:
  FixedText(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Append(const char* text, std::size_t length) {
    std::size_t room = capacity_ - length_;
    if (length > room) length = room;
    std::memcpy(buffer_ + length_, text, length);
    length_ += length;
  }
  void Append(const char* text) { Append(text, std::strlen(text)); }
  std::size_t length() const { return length_; }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace

std::size_t ComposeFailureReport(const char* class_name, const char* module, std::uintptr_t offset,
                                 const std::string& message, const char* line_end,
                                 char (&report)[kFailureReportSize]) {
  // The message line's own ending, "." and the line end, always fits after the message.
  const bool add_full_stop = !message.empty() && message.back() != '.';
  char ending[8];
  std::snprintf(ending, sizeof ending, "%s%s", add_full_stop ? "." : "", line_end);
  const std::size_t ending_length = std::strlen(ending);
  const std::size_t capacity = kFailureReportSize - 1;

  char address[9];
  std::snprintf(address, sizeof address, "%08X", static_cast<unsigned>(offset & 0xFFFFFFFFu));

  FixedText text(report, capacity - ending_length);
  text.Append("Exception ");
  text.Append(class_name);
  text.Append(" in module ");
  text.Append(module);
  text.Append(" at ");
  text.Append(address);
  text.Append(".");
  text.Append(line_end);
  text.Append(message.data(), message.size());
  std::size_t length = text.length();
  std::memcpy(report + length, ending, ending_length);
  length += ending_length;
  report[length] = '\0';
  return length;
}

bool SetMemoryAsideForFailures() {
  failure_memory = std::malloc(kFailureMemorySize);
  if (failure_memory == nullptr) return false;
  std::set_new_handler(GiveBackFailureMemory);
  return true;
}

namespace {

// Made before the run so that reporting exhausted memory needs no memory.
__attribute__((noinline)) EOutOfMemory MakeOutOfMemory() {
  EOutOfMemory failure("Out of memory");
  failure.SetRaiseAddress(PAGEINDEX_CALLER_ADDRESS);
  return failure;
}

const EOutOfMemory kOutOfMemory = MakeOutOfMemory();

}  // namespace

const EOutOfMemory& OutOfMemoryFailure() { return kOutOfMemory; }

void ReportFailure(const Exception& failure, Process& process) {
  static char report[kFailureReportSize];
  // Room for the longest file name Windows allows (255 UTF-16 units) in UTF-8.
  char module[768];
  std::uintptr_t offset = 0;
  process.DescribeCodeAddress(failure.RaiseAddress(), module, sizeof module, offset);
  const char* const line_end = process.LineEnd();
  std::size_t length = ComposeFailureReport(failure.ClassName(), module, offset, failure.Message(),
                                            line_end, report);
  length = process.ToConsoleCodePage(report, length);
  process.WriteStandardError(report, length);
  process.WriteStandardError(line_end, std::strlen(line_end));
}

int RunReportingFailures(Process& process, const std::function<void()>& run) {
  try {
    run();
    return 0;
  } catch (const Exception& failure) {
    ReportFailure(failure, process);
  } catch (const std::bad_alloc&) {
    ReportFailure(kOutOfMemory, process);
  } catch (const std::exception& other) {
    Exception failure(other.what());
    // Where it was raised is not known; the report points at the run instead.
    failure.SetRaiseAddress(reinterpret_cast<const void*>(&RunReportingFailures));
    ReportFailure(failure, process);
  }
  return 1;
}
