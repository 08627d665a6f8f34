// Real folders and real runs of the built program, for the system tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A last-change time for documents whose date does not matter: 2009-03-05 07:04:02 UTC.
constexpr std::int64_t kMarch2009 = 1236236642;

// A fresh folder under /tmp that anyone may enter and read, removed with all it
// holds when the test ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder's path, without a trailing "/".
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Writes a file and sets its last-write and access times (seconds since 1970, UTC).
void WriteDocument(const std::string& path, std::string_view contents, std::int64_t mtime);
// The whole contents of a file.
std::string ReadWholeFile(const std::string& path);
// Copies the built program into `folder` under `name`; returns its path.
std::string InstallProgram(const TempFolder& folder, const std::string& name = "pageindex");

struct RunResult {
  int exit_status = -1;
  std::string out;
  std::string err;
  long peak_kib = 0;  // the run's peak resident memory
};

// Runs `program` with `args` in `working_folder`, with exactly the variables of
// `environment`. With `unprivileged`, a run by root drops to user and group 65534.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment,
                     const std::string& working_folder, bool unprivileged = false);

// Runs a bash `script` in `working_folder` with the test environment.
RunResult RunShell(const std::string& script, const std::string& working_folder);

// A shell command that runs `command` under strace with `options`, tracing into `log`.
std::string Traced(const std::string& options, const std::string& log, const std::string& command);

// Shell commands that run `command` under strace (tracing into `log`), pause it in the
// system call that `pause` selects (an inject spec without its action, e.g.
// "readlink:when=1"), run `change` once the trace shows the pause, then let the program
// go on at once and wait for it: the commands' exit status is the program's. The pause
// lasts until the change is made, however busy the machine (at most ten minutes); a
// program that ends without the pause ends the wait too.
std::string WhilePaused(const std::string& pause, const std::string& log, const std::string& command,
                        const std::string& change);

// Expects that the run failed with exit status 1, nothing on standard output, and
// exactly the report of `class_name` raised in `module` with `message` (its "."
// included) on standard error; only the code address is left open.
void ExpectReport(const RunResult& result, const std::string& class_name, const std::string& message,
                  const std::string& module = "pageindex");

// The environment of a plain run: a fixed time zone, the test locales, and `locale`.
std::vector<std::string> TestEnvironment(const std::string& locale = "C.UTF-8",
                                         const std::string& time_zone = "UTC0");
