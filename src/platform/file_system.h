// The program folder and its files as the system keeps them: listing the folder,
// creating, writing and replacing files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "change_instant.h"
#include "packed_time.h"
#include "platform/system_result.h"

// What a folder entry is, as far as listing documents goes.
enum class EntryKind : std::uint8_t {
  kFile,    // a file of data: a regular file, or a link to one
  kFolder,  // a folder, or a link to one
  kOther,   // the system's own: a FIFO, socket or device, a Windows system file or volume label
};

// One entry of a folder listing; `name` stays valid until the listing's next step.
// An entry delivered for its name alone (see OpenFolder) has `unexamined` set and no
// kind or times. `hidden` tells that the system hides it from its users: its name starts
// with "." on Linux, it has the hidden attribute on Windows. `instant` is the last
// change as the system keeps it (UTC), `time` the same in the local time of that moment.
struct FolderEntry {
  std::string_view name;
  EntryKind kind = EntryKind::kFile;
  bool hidden = false;
  ChangeInstant instant;
  PackedFileTime time = 0;
  bool unexamined = false;
};

// The end of a folder listing: every matching entry was delivered.
struct ListingEnd {};

// A listing step that failed: the system's error, and the name of the entry that could
// not be examined (valid until the listing's next step), or none when the listing itself
// broke off.
struct ListingFailure {
  SystemError error;
  std::optional<std::string_view> entry;
};

// What one step of a folder listing gives: the next entry, the end, or a failure.
using ListingStep = std::variant<FolderEntry, ListingEnd, ListingFailure>;

// An open enumeration of the entries of one folder that match a search pattern; the
// enumeration ends with the object.
class FolderListing {
 public:
  virtual ~FolderListing() = default;
  // The next matching entry; the end once all were delivered; a failure when the listing
  // breaks off or an entry cannot be examined. Raises std::bad_alloc when memory runs out.
  virtual ListingStep Next() = 0;
};

class FileSystem;

// An open file, which it owns: the file is closed when the handle ends, unless it was
// closed before. It can be moved, never copied.
class FileHandle {
 public:
  // No file.
  FileHandle() = default;
  // Takes the system's handle `system_handle` of a file that `files` opened.
  FileHandle(FileSystem& files, std::intptr_t system_handle)
      : files_(&files), system_handle_(system_handle) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();

  // True while the handle holds an open file.
  bool is_open() const { return files_ != nullptr; }
  // The system's handle of the open file.
  std::intptr_t system_handle() const { return system_handle_; }
  // Closes the file now, if it is open; an error when the system reports that the close
  // failed (written data may then be lost). The file is closed either way.
  SystemResult<void> Close();

 private:
  FileSystem* files_ = nullptr;
  std::intptr_t system_handle_ = 0;
};

// A new temporary file and its path.
struct TemporaryFile {
  FileHandle file;
  std::string path;
};

// Word that the folder takes no new file (no permission, read-only): no failure of the
// run, whose index may still be rewritten in place.
struct ClosedFolder {};

// What an attempt at a new temporary file gives when the system refuses nothing.
using NewTemporaryFile = std::variant<TemporaryFile, ClosedFolder>;

// The files of the system, as the program reads and writes them.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an enumeration of the entries of `folder` (ending in a separator) whose names
  // end in `ending` (ASCII case ignored), and of those whose names start with
  // `also_starting` (none when it is empty), which are delivered unexamined. On Linux the
  // folder stays open: from then on a path that is `folder` followed by a name is reached
  // through it, in the folder listed even once it is moved or another stands at its path,
  // and however long the path; on Windows paths are taken as they are.
  virtual SystemResult<std::unique_ptr<FolderListing>> OpenFolder(
      const std::string& folder, std::string_view ending, std::string_view also_starting) = 0;

  // Creates `path`, or truncates it if it exists, for reading and writing (on Windows
  // shared with no other open).
  // Only a regular file of the user's own with no other link, reached through no link, is
  // truncated; whatever else stands at `path` (a symbolic link, junction or other reparse
  // point, FIFO, device, folder, a file with a second name, another user's file), or a
  // file the system cannot tell these of, is refused unchanged.
  virtual SystemResult<FileHandle> CreateIndexFile(const std::string& path) = 0;
  // Creates a new file named `path_prefix` followed by a random tag (MakeTemporaryTag),
  // never following a link, for writing, to replace the file at `replaced`: on Linux with
  // that file's permission bits (less the umask), where none stands with those of a plain
  // new file. While it is open, RemoveLeftover leaves it alone. Gives ClosedFolder when the
  // folder takes no new file (no permission, read-only); an error for any other refusal.
  virtual SystemResult<NewTemporaryFile> CreateTemporaryFile(const std::string& path_prefix,
                                                             const std::string& replaced) = 0;
  // Writes all `size` bytes to `file`; an error when that fails or stops short.
  virtual SystemResult<void> WriteToFile(const FileHandle& file, const char* data,
                                         std::size_t size) = 0;
  // Waits until what was written to `file` is on the storage.
  virtual SystemResult<void> SyncFile(const FileHandle& file) = 0;

  // Readies the open temporary file `file` to replace what stands at `path`. The error
  // under which the program refuses to replace that; none when nothing stands there or
  // it is a regular file of the user's own, a second link to it included: `file` then
  // has that file's settings as far as the user may set them, on Linux its permissions,
  // group and extended attributes, on Windows its attributes and security descriptor
  // (the DACL, and the owner and group where the user may set them).
  virtual SystemResult<void> PrepareReplacement(const std::string& path,
                                                const FileHandle& file) = 0;
  // Puts the temporary file `temporary` (still open) in the place of `path` in one step,
  // so that a reader finds the old file or the new one, never neither. On failure
  // `path` is unchanged. A file system that renames over no file (it says EEXIST) has
  // the old file removed first: a reader may then find neither for a moment.
  virtual SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path) = 0;
  // Waits until the replace of `path` is on the storage; an error when that cannot be
  // done, or when the file system can no longer keep it (it shut down on a fault). A file
  // system that keeps such changes with its files' data counts as success.
  virtual SystemResult<void> SyncReplacement(const std::string& path) = 0;
  // Removes the file `path` that a run left behind, unless a run still has it open as
  // its temporary file (or it is no regular file); whether it did is not reported.
  virtual void RemoveLeftover(const std::string& path) = 0;
  // Removes the named file if it can; whether it did is not reported.
  virtual void RemoveFile(const std::string& path) = 0;
  // True when a look-up of `path` finds an entry of any kind; false when it finds none or
  // cannot tell. A folder that ignores case finds it under any spelling.
  virtual bool Exists(const std::string& path) = 0;

 private:
  friend class FileHandle;
  // Closes the system's handle of a file this file system opened.
  virtual SystemResult<void> CloseFile(std::intptr_t system_handle) = 0;
};
