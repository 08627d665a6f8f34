// The running program on Linux: its start-up, its own file, and standard error.
#pragma once

#include "platform/process.h"

namespace linux_platform {

// The process of the run; made on first use.
Process& SystemProcess();

}  // namespace linux_platform
