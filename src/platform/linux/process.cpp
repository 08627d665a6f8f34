#include "platform/linux/process.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstring>
#include <new>
#include <vector>

#include "platform/linux/shared.h"

namespace linux_platform {
namespace {

class LinuxProcess final : public Process {
 public:
  void StartUp() override {
    errno = 0;
    if (std::setlocale(LC_ALL, "") == nullptr && errno == ENOMEM) throw std::bad_alloc();
    // A file size limit and a reader gone from standard error then make writes fail,
    // which the run reports, instead of ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
  }

  SystemResult<std::string> ExecutablePath() override {
    std::vector<char> buffer(256);
    ssize_t length = 0;
    while ((length = readlink(kRunningExecutable, buffer.data(), buffer.size())) >= 0 &&
           static_cast<std::size_t>(length) == buffer.size()) {
      buffer.resize(buffer.size() * 2);
    }
    if (length < 0) return LastFailure();
    // A program removed or replaced while it starts is reported as "<path> (deleted)",
    // and one moved by its old path for a moment: a path that no longer leads to the
    // running file would make the index of some other file or folder.
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    struct stat named = {};
    if (stat(path.c_str(), &named) != 0) return LastFailure();
    if (!IsRunningFile(named)) return Failure(ENOENT);
    return path;
  }

  void DescribeCodeAddress(const void* address, char* module, std::size_t module_size,
                           std::uintptr_t& offset) override {
    Dl_info info{};
    Dl_info own{};
    const bool found = dladdr(address, &info) != 0;
    dladdr(reinterpret_cast<const void*>(&DropDeletedMark), &own);
    offset = reinterpret_cast<std::uintptr_t>(address);
    if (found) offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    // For the program itself the loader only knows the name it was started by,
    // so the executable's own file name is read from the system instead.
    // A path past its limit the system cannot give: the name the program was started by
    // (the last component of argv[0]) stands for it then.
    char path[PATH_MAX + 1];
    const char* name = found && info.dli_fname != nullptr ? info.dli_fname : "";
    if (!found || info.dli_fbase == own.dli_fbase) {
      const ssize_t length = readlink(kRunningExecutable, path, PATH_MAX);
      if (length > 0) {
        path[length] = '\0';
        DropDeletedMark(path);
        name = path;
      } else {
        name = program_invocation_short_name;
      }
    }
    const char* slash = std::strrchr(name, '/');
    if (slash != nullptr) name = slash + 1;
    std::strncpy(module, name, module_size - 1);
    module[module_size - 1] = '\0';
  }

  std::size_t ToConsoleCodePage(char*, std::size_t length) override { return length; }

  void WriteStandardError(const char* data, std::size_t size) override {
    (void)WriteAll(STDERR_FILENO, data, size);
  }
  // A CR would make the journal show a report's line as a blob, and cron mail as ^M.
  const char* LineEnd() const override { return "\n"; }

  // No Linux terminal belongs to the program alone and closes when it exits: a run never
  // has a console of its own to keep open.
  ConsoleFacts DescribeConsole() override { return {}; }
  void WaitForKey(std::uint32_t) override {}

 private:
  // The system marks the path of a program whose file was removed or replaced; the
  // report names the file it was started from.
  static void DropDeletedMark(char* path) {
    static constexpr char kMark[] = " (deleted)";
    const std::size_t length = std::strlen(path);
    struct stat running = {};
    if (length >= sizeof kMark - 1 && std::strcmp(path + length - (sizeof kMark - 1), kMark) == 0 &&
        GetRunningFileStatus(running) && running.st_nlink == 0) {
      path[length - (sizeof kMark - 1)] = '\0';
    }
  }
};

}  // namespace

Process& SystemProcess() {
  static LinuxProcess process;
  return process;
}

}  // namespace linux_platform
