// The replace of the old index on Linux: which old index is refused, and which of its
// settings (permission bits, group, extended attributes, access ACL) the new one takes.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/linux/shared.h"
#include "platform/system_result.h"

namespace linux_platform {

// How often the old index is looked at, or a new file made, while other runs keep
// replacing the index.
inline constexpr int kLooksAtTheOldIndex = 16;

// The permission bits a new temporary file is made with to replace `path`: those of the
// old index, so that no later change is needed for them, and never more open than it
// (the umask may only narrow them). The owner may write it, to set its attributes; a
// plain new file's where no regular file stands there.
mode_t ModeToReplace(const Place& index);

// FileSystem::PrepareReplacement of the index at `index` for the temporary file open as
// the descriptor `file`.
SystemResult<void> PrepareReplacement(const Place& index, int file);

// FileSystem::ReplaceFile.
SystemResult<void> ReplaceFile(const Place& temporary, const Place& index);

// FileSystem::SyncReplacement of the index at `index`: the sync of the folder that holds
// it, then a look at that folder, which a file system that shut down refuses.
SystemResult<void> SyncReplacement(const Place& index);

}  // namespace linux_platform
