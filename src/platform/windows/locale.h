// The user's locale on Windows, as the system's national language support keeps it.
#pragma once

#include "platform/locale.h"

namespace windows_platform {

// The locale in force for the run; made on first use.
Locale& SystemLocale();

}  // namespace windows_platform
