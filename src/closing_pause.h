// The pause before a failed run ends: a console window of the program's own (as a
// double-click in Explorer gives it) closes the moment the program exits, and would take
// the failure report with it before anyone could read it.
#pragma once

#include <cstdint>

class Process;

// The line written after the report when the run waits for a key.
inline constexpr char kPressAnyKeyLine[] = "Press any key to close this window.\r\n";
// The longest wait for that key, in milliseconds: a window nobody attends closes in the end.
inline constexpr std::uint32_t kLongestPause = 5 * 60 * 1000;

// Ends a run that exits with `exit_status` and returns that status. After a failure
// (non-zero), when the console is the run's own, its window shown, and standard input and
// standard error are both that console, it writes kPressAnyKeyLine to standard error and
// waits for a key, at most kLongestPause. Otherwise it returns at once; after a success
// it asks the system nothing. Uses no dynamic memory.
int CloseRun(Process& process, int exit_status);
