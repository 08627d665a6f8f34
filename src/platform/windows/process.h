// The running program on Windows: its own file, standard error and the console.
#pragma once

#include "platform/process.h"

namespace windows_platform {

// The process of the run; made on first use.
Process& SystemProcess();

}  // namespace windows_platform
