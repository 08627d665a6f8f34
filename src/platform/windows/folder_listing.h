// The listing of a folder's documents on Windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace windows_platform {

// FileSystem::OpenFolder: lists the entries of a folder whose names end in `ending`
// (ASCII case ignored) with their attributes and last write times.
SystemResult<std::unique_ptr<FolderListing>> OpenFolderListing(const std::string& folder,
                                                               std::string_view ending,
                                                               std::string_view also_starting);

}  // namespace windows_platform
