// test_folder.h and test_shell.h on Linux.
#include "test_folder.h"
#include "test_shell.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp fills in the XXXXXX of the buffer in place and makes the folder 0700; the chmod to
  // 0755 then lets other users, such as runs dropped to user 65534, enter and read it.
  std::string pattern = (fs::temp_directory_path() / "pageindex-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  chmod(path_.c_str(), 0755);
}

std::string TempFolder::operator/(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A test may have taken the folder's permissions away; give them back first.
  chmod(path_.c_str(), 0755);
  // With an error_code, remove_all cannot throw out of the destructor; whatever it fails to remove
  // stays behind unreported.
  fs::remove_all(path_, ignored);
}

std::string ProgramName() { return "pageindex"; }

void WriteDocument(const std::string& path, std::string_view contents, std::int64_t time) {
  // The temporary stream is closed at the end of this statement, so the write is finished before
  // the times are set and cannot change them afterwards.
  std::ofstream(path, std::ios::binary) << contents;
  const timespec times[2] = {{static_cast<std::time_t>(time), 0},
                             {static_cast<std::time_t>(time), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    ADD_FAILURE() << "cannot set the times of " << path;
}

void WriteHiddenDocument(const TempFolder& folder, const std::string& name, std::int64_t time) {
  WriteDocument(folder / HiddenName(name), "x", time);
}

std::string HiddenName(const std::string& name) { return "." + name; }

std::string MakeSymbolicLink(const std::string& target, const std::string& link) {
  // Returns the text of errno on failure; the empty string stands for success.
  if (symlink(target.c_str(), link.c_str()) != 0) return std::strerror(errno);
  return {};
}

std::string Separator() { return "/"; }

std::string HostPath(const std::string& host_path) { return host_path; }

std::string MakeFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  EXPECT_FALSE(error) << path << ": " << error.message();
  return path;
}

// symlink_status does not follow links, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator leaves out "." and ".." and throws when the folder cannot be opened.
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string InstallProgram(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  // Throws when the program cannot be copied, including when something is already at `path`.
  fs::copy_file(PAGEINDEX_BINARY, path);
  chmod(path.c_str(), 0755);
  return path;
}

namespace {

std::string ReadAll(int descriptor) {
  std::string text;
  std::array<char, 4096> buffer;
  ssize_t got = 0;
  // Reads until end of file or an error; end of file comes only once every write end of the pipe
  // is closed.
  while ((got = read(descriptor, buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(descriptor);
  return text;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, const std::string& working_folder,
                     bool unprivileged) {
  std::vector<std::string> command;
  // For a caller that is not root the flag changes nothing, and the program runs as that user.
  if (unprivileged && geteuid() == 0) {
    command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());

  std::vector<char*> argv;
  // argv and envp point into the strings of `command` and `env_copy`, which must live until
  // execve; the copy exists because `environment` is const.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_copy = environment;
  std::vector<char*> envp;
  for (std::string& variable : env_copy) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // Nothing the run leaves behind (a FUSE daemon) may hold the pipes open but through
    // its standard output and error.
    for (const int end : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(end);
    // Standard input is /dev/null, so a program that reads it sees end of file at once instead of
    // waiting.
    const int no_input = open("/dev/null", O_RDONLY);
    dup2(no_input, STDIN_FILENO);
    // 126 marks a working folder that cannot be entered, and 127 a program that execve could not
    // start; the parent sees both as exit statuses.
    if (chdir(working_folder.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent's write ends must be closed, or ReadAll would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  // Standard error is small; reading standard output to its end first cannot block.
  result.out = ReadAll(out_pipe[0]);
  result.err = ReadAll(err_pipe[0]);
  int status = 0;
  rusage usage{};
  // wait4 also returns the child's resource use; on Linux ru_maxrss is in kilobytes.
  wait4(child, &status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  // A run ended by a signal reports 128 plus the signal's number, as shells do: SIGKILL (9) gives
  // 137.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {

// Records the running test as skipped, for `reason`; the caller returns.
void Skip(const std::string& reason) { GTEST_SKIP() << reason; }

}  // namespace

// Returns false when already root, so the caller runs the test itself. Otherwise it runs only this
// test of this test binary again through sudo, turns that outcome into this test's result, and
// returns true so the caller returns.
bool RanAgainAsRoot() {
  if (geteuid() == 0) return false;
  const std::vector<std::string> environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  // sudo -n fails rather than asking for a password, so a user without password-free sudo skips
  // the test instead of hanging.
  if (RunProgram("/usr/bin/sudo", {"-n", "true"}, environment, "/").exit_status != 0) {
    Skip(
        "needs root: run the tests as root, or as a user who may use sudo without a password "
        "(`sudo -n true` failed)");
    return true;
  }
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test.test_suite_name()) + "." + test.name();
  const RunResult again = RunProgram("/usr/bin/sudo",
                                     {"-n", "--", fs::read_symlink("/proc/self/exe").string(),
                                      "--gtest_filter=" + name, "--gtest_color=no"},
                                     environment, "/");
  const std::string report = "ran again as root through sudo:\n" + again.out + again.err;
  // A failed run fails this test and a skipped one skips it. A run whose output lacks the OK line
  // fails it, and a passed one prints its output.
  if (again.exit_status != 0) {
    ADD_FAILURE() << report;
  } else if (again.out.find("[  SKIPPED ] " + name) != std::string::npos) {
    Skip(report);
  } else if (again.out.find("[       OK ] " + name) == std::string::npos) {
    ADD_FAILURE() << "the test did not run: " << report;
  } else {
    std::cout << report;
  }
  return true;
}

RunResult RunShell(const std::string& script, const std::string& working_folder) {
  return RunProgram("/bin/bash", {"-c", script}, TestEnvironment(), working_folder);
}

// -f follows the children and the trace goes to `log`. `log` is put in single quotes, while
// `options` and `command` go in as they are.
std::string Traced(const std::string& options, const std::string& log, const std::string& command) {
  // The leak checker of a sanitized build cannot work under a tracer; other builds ignore this.
  // With -D the program, not strace, is the shell's child, so its exit status is the one waited
  // for.
  return "ASAN_OPTIONS=detect_leaks=0 strace -D -f -o '" + log + "' " + options + " " + command;
}

std::string WhilePaused(const std::string& pause, const std::string& log,
                        const std::string& command, const std::string& change, bool before) {
  // `pause` is an strace inject spec, e.g. "openat:when=3+". The call is the text before the first
  // colon, and the count is the leading digits after "when=", here 3, or 1 when there is no
  // "when=".
  const std::string system_call = pause.substr(0, pause.find(':'));
  // A call paused on its way out is marked DELAYED; one paused on its way in is the call
  // of the chosen number in the trace, its line still open.
  const std::size_t when = pause.find("when=");
  const std::string number = when == std::string::npos ? "1" : pause.substr(when + 5);
  // The delay of 600000000 microseconds holds the call for ten minutes. The loop polls every 10 ms
  // and stops early once the program is no longer a running job, so a run that never reaches the
  // call does not hang.
  const std::string paused = before ? "made=$(grep -c '^[0-9]* *" + system_call + "(' '" + log +
                                          "' 2>/dev/null); [ \"${made:-0}\" -ge " +
                                          number.substr(0, number.find_first_not_of("0123456789")) +
                                          " ]"
                                    : "grep -q DELAYED '" + log + "' 2>/dev/null";
  // Ending the tracer lets the paused program go on at once: the kernel resumes it. The
  // tracer is found through the program, so nothing else is touched.
  return Traced("-e trace=" + system_call + " -e inject=" + pause +
                    (before ? ":delay_enter=600000000" : ":delay_exit=600000000"),
                log, command) +
         " & program=$!; "
         "until " +
         paused + "; do [ -n \"$(jobs -rp)\" ] || break; sleep 0.01; done; " + change +
         "; "
         "tracer=$(sed -n 's/^TracerPid:[[:space:]]*//p' /proc/$program/status 2>/dev/null); "
         "[ \"${tracer:-0}\" != 0 ] && kill -KILL \"$tracer\"; "
         "wait $program";
}

// LOCPATH makes glibc read locales from PAGEINDEX_LOCALE_DIR, so `locale` is looked up there
// rather than among the system's locales.
std::vector<std::string> TestEnvironment(const std::string& locale, const std::string& time_zone) {
  return {"LOCPATH=" PAGEINDEX_LOCALE_DIR, "LC_ALL=" + locale, "TZ=" + time_zone};
}

std::vector<std::string> TestEnvironment() { return TestEnvironment("C.UTF-8"); }

std::string TestDateSeparator() { return "/"; }

std::string ReportLineEnd() { return "\n"; }

std::string FolderInTheWayText() { return "Is a directory."; }
