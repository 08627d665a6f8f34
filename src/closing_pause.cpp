#include "closing_pause.h"

#include "platform/process.h"

int CloseRun(Process& process, int exit_status) {
  if (exit_status == 0) return exit_status;
  // A console shared with a shell, a hidden or missing window (a scheduled task, a
  // service) or a redirected stream means that someone or something else reads the
  // report, or that nobody could answer: the run ends as it always did.
  const ConsoleFacts console = process.DescribeConsole();
  if (console.processes == 1 && console.window == ConsoleFacts::Window::kShown &&
      console.input_is_console && console.error_is_console) {
    process.WriteStandardError(kPressAnyKeyLine, sizeof kPressAnyKeyLine - 1);
    process.WaitForKey(kLongestPause);
  }
  return exit_status;
}
