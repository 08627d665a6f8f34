// pageindex: writes an index page for the HTML documents beside the executable.
#include "closing_pause.h"
#include "date_text.h"
#include "failure_report.h"
#include "index_run.h"
#include "platform/platform.h"

// The version in the file itself, so that `strings` tells which release a copy is.
[[gnu::used]] static constexpr char kVersion[] = "pageindex " PAGEINDEX_VERSION;

int main() {
  const Platform platform = SystemPlatform();
  if (!SetMemoryAsideForFailures()) {
    ReportFailure(OutOfMemoryFailure(), platform.process);
    return CloseRun(platform.process, 1);
  }
  return CloseRun(platform.process, RunReportingFailures(platform.process, [&platform] {
                    platform.process.StartUp();
                    RunIndex(platform, ReadDateSeparator(platform.locale));
                  }));
}
