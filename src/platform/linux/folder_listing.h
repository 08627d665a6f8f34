// The listing of a folder's documents on Linux.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace linux_platform {

// FileSystem::OpenFolder for the folder open as `folder`, which stays open: lists the
// regular files whose names end in `ending` (ASCII case ignored), following symbolic
// links, through a descriptor of its own; entries that vanish, links that lead nowhere
// and links into folders the user cannot search are passed over.
SystemResult<std::unique_ptr<FolderListing>> OpenFolderListing(int folder, std::string_view ending,
                                                               std::string_view also_starting);

}  // namespace linux_platform
