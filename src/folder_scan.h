// The folder scan: which entries of the program folder the index lists, and what
// is known of each (its name, the instant of its last change and that as local time).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// A document of the program folder; `name` is valid while the scan hands it over.
struct FoundFile {
  std::string_view name;
  ChangeInstant instant;
  PackedFileTime time = 0;
};

// Lists the documents of `program_folder` (as FolderPrefix gives it) and hands each to
// `found`, in the listing's order: files (no folder, nor the system's own entries)
// whose names end in ".html" and that the system does not hide. Returns the names met that start
// with `temporary_prefix`, which are never documents. A folder that cannot be listed, or an entry
// that cannot be examined, raises EOSError. The listing is released on every way out, a failure of
// `found` included.
std::vector<std::string> ScanFolder(FileSystem& files, const std::string& program_folder,
                                    const std::string& temporary_prefix,
                                    const std::function<void(const FoundFile& file)>& found);
