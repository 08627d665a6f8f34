// The replace of the old index on Windows: which old index is refused (a link, another
// user's file), and which of its settings (attributes, security descriptor) the new one
// takes.
#pragma once

#include <string>

#include "platform/system_result.h"
#include "platform/windows/shared.h"

namespace windows_platform {

// Whether the file open as `file`, asked for by the absolute path `path`, lies there under
// its own name rather than at the end of a link: its resolved path must be its folder's
// and its name. Returns 0 when it does, else the error code of the refusal.
DWORD RefusalOfLink(HANDLE file, const std::wstring& path);

// Whether the file open as `file` (with READ_CONTROL) is the user's own: its owner is the
// user, or the owner the user's new files get (on Windows an administrator's may be the
// Administrators group). Returns 0 when it is, else the error code of the refusal; a file
// system that keeps no owners has no other user's files. Where ADVAPI32 (`advapi32`)
// cannot be loaded, nobody can tell, and the file is refused.
DWORD RefusalOfOwner(const SystemLibrary& advapi32, HANDLE file);

// FileSystem::PrepareReplacement for the temporary file open as `file`.
SystemResult<void> PrepareReplacement(const std::string& path, HANDLE file);

// FileSystem::ReplaceFile.
SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path);

// FileSystem::SyncReplacement: the replace waited for the storage (MOVEFILE_WRITE_THROUGH).
SystemResult<void> SyncReplacement(const std::string& path);

}  // namespace windows_platform
