// The files of the program's folder on Windows: the index and its temporary file, their
// writing, syncing and removal; the listing and the replace are their own rooms.
#pragma once

#include "platform/file_system.h"

namespace windows_platform {

// The system's files; made on first use.
FileSystem& SystemFiles();

}  // namespace windows_platform
