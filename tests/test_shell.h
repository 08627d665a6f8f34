// Linux-only additions to test_folder.h: shell scripts, traced and paused runs, and
// runs in a chosen locale and time zone.
#pragma once

#include <string>
#include <vector>

#include "test_folder.h"

// For a test that needs root (mounts, loop devices, other users, ownership), called first
// in its body: false when the tests run as root, and the test goes on. Otherwise true, and
// the test returns at once: it ran again as root through `sudo -n`, whose verdict is
// this one's, or, when sudo is missing or asks for a password, it is skipped saying so.
bool RanAgainAsRoot();

// Runs a bash `script` in `working_folder` with the test environment.
RunResult RunShell(const std::string& script, const std::string& working_folder);

// A shell command that runs `command` under strace with `options`, tracing into `log`.
std::string Traced(const std::string& options, const std::string& log, const std::string& command);

// Shell commands that run `command` under strace (tracing into `log`), pause it in the
// system call that `pause` selects (strace's injection target without its action, e.g.
// "readlink:when=1"), run `change` once the trace shows the pause, then let the program
// go on at once and wait for it: the commands' exit status is the program's. The pause
// lasts until the change is made, however busy the machine (at most ten minutes); a
// program that ends without the pause ends the wait too. With `before`, the program is
// paused on entering the call, which it then makes after the change.
std::string WhilePaused(const std::string& pause, const std::string& log,
                        const std::string& command, const std::string& change, bool before = false);

// The environment of a run in `locale` (one of the test locales) and `time_zone`.
std::vector<std::string> TestEnvironment(const std::string& locale,
                                         const std::string& time_zone = "UTC0");
