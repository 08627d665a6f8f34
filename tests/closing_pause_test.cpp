/*
 * Tests CloseRun against FakePlatform. A failed run appends a prompt to standard error and waits
 * for a key only in a console like kOwnWindow. A successful run never asks about the console. The
 * calls log shows which platform calls ran and in what order.
 */
#include "closing_pause.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace {

using Window = ConsoleFacts::Window;

// A console window of the run's own, as a double-click in Explorer gives it.
constexpr ConsoleFacts kOwnWindow{1, Window::kShown, true, true};

TEST(ClosingPause, AFailedRunWaitsOnlyInAConsoleWindowOfItsOwn) {
  struct Case {
    const char* name;
    ConsoleFacts console;
    bool waits;
  };
  // Every case but the first differs from kOwnWindow in one or more fields and expects no wait, so
  // a wait needs every field as kOwnWindow has it.
  const Case cases[] = {
      {"own console, window shown", kOwnWindow, true},
      {"shared with a shell", {2, Window::kShown, true, true}, false},
      {"shared with a shell and a batch file", {3, Window::kShown, true, true}, false},
      {"window hidden (scheduled task)", {1, Window::kHidden, true, true}, false},
      {"no window", {1, Window::kNone, true, true}, false},
      {"no console (service)", {0, Window::kNone, false, false}, false},
      {"standard input redirected", {1, Window::kShown, false, true}, false},
      {"standard error redirected", {1, Window::kShown, true, false}, false},
      {"both redirected", {1, Window::kShown, false, false}, false},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.console = c.console;
    // A report is already on standard error, so the checks show that the prompt is appended after
    // it and the report is kept.
    platform.standard_error = "report\r\n\r\n";
    // The status passed in comes back unchanged whether or not the run waits.
    EXPECT_EQ(CloseRun(platform, 1), 1) << c.name;
    if (c.waits) {
      EXPECT_EQ(platform.standard_error, "report\r\n\r\nPress any key to close this window.\r\n")
          << c.name;
      // The console is described before the wait, and 300000 is the argument the wait is given.
      EXPECT_EQ(platform.calls,
                (std::vector<std::string>{"describe console", "wait for key 300000"}))
          << c.name;
    } else {
      EXPECT_EQ(platform.standard_error, "report\r\n\r\n") << c.name;
      EXPECT_EQ(platform.calls, std::vector<std::string>{"describe console"}) << c.name;
    }
  }
}

TEST(ClosingPause, ASuccessfulRunNeitherWaitsNorAsksAboutTheConsole) {
  FakePlatform platform;
  platform.console = kOwnWindow;
  EXPECT_EQ(CloseRun(platform, 0), 0);
  EXPECT_EQ(platform.standard_error, "");
  // Even with kOwnWindow, status 0 makes no platform call at all.
  EXPECT_TRUE(platform.calls.empty());
}

}  // namespace
