// The user's locale on Linux, as the C library (glibc) keeps it.
#pragma once

#include "platform/locale.h"

namespace linux_platform {

// The locale in force for the run; made on first use.
Locale& SystemLocale();

}  // namespace linux_platform
