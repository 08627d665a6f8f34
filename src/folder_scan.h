// The folder scan: which entries of the program folder the index lists, and what
// is known of each (its name and its packed last-write time).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// A qualifying entry of the program folder; `name` is valid until the scan moves on.
struct FoundFile {
  std::string_view name;
  PackedFileTime time = 0;
};

// Walks the qualifying entries of one folder: names ending in ".html", not a directory,
// not hidden, not a system entry or volume label. The enumeration is released on every way out.
class FolderScan {
 public:
  // A scan not yet started, listing through `platform`.
  explicit FolderScan(Platform& platform) : platform_(platform) {}
  // Closes the enumeration if it is still open.
  ~FolderScan() { Close(); }
  FolderScan(const FolderScan&) = delete;
  FolderScan& operator=(const FolderScan&) = delete;

  // Opens the listing of `program_folder` (as FolderPrefix gives it); true when a first
  // found file is current. False when none qualifies (the scan is then closed). A folder
  // that cannot be listed, or an entry that cannot be examined, raises EOSError. Names
  // that start with `temporary_prefix` are gathered on the way (see Temporaries).
  bool Start(const std::string& program_folder, const std::string& temporary_prefix);
  // Moves to the next found file; false when there is none. A listing that breaks
  // off, or an entry that cannot be examined, raises EOSError.
  bool Next();
  // Releases the enumeration if it is open; closing a closed scan does nothing.
  void Close() { listing_.reset(); }
  // The found file delivered last.
  const FoundFile& Current() const { return current_; }
  // The names met so far that start with the temporary prefix given to Start; they
  // are never found files.
  const std::vector<std::string>& Temporaries() const { return temporaries_; }

 private:
  bool Deliver();
  [[noreturn]] void RaiseCannotList(int error);

  Platform& platform_;
  std::string program_folder_;
  std::unique_ptr<FolderListing> listing_;
  FolderEntry entry_;
  FoundFile current_;
  std::vector<std::string> temporaries_;
};
