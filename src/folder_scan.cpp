#include "folder_scan.h"

#include "failures.h"

namespace {

// The ending of the names of documents (ASCII case ignored).
constexpr std::string_view kDocumentEnding = ".html";

constexpr std::uint32_t kExcludedAttributes =
    kAttributeHidden | kAttributeSystem | kAttributeVolumeLabel | kAttributeDirectory;

}  // namespace

bool FolderScan::Start(const std::string& program_folder, const std::string& temporary_prefix) {
  program_folder_ = program_folder;
  int error = 0;
  listing_ = platform_.OpenFolder(program_folder, kDocumentEnding, temporary_prefix, error);
  if (!listing_) RaiseCannotList(error);
  if (Deliver()) return true;
  Close();
  return false;
}

bool FolderScan::Next() { return Deliver(); }

bool FolderScan::Deliver() {
  int result = 0;
  for (;;) {
    entry_.name = {};
    entry_.unexamined = false;
    result = listing_->Next(entry_);
    if (result != 0) break;
    if (entry_.unexamined) {
      temporaries_.emplace_back(entry_.name);
    } else if ((entry_.attributes & kExcludedAttributes) == 0) {
      break;
    }
  }
  if (result == kEndOfFolder) return false;
  if (result != 0 && !entry_.name.empty()) {
    Raise<EOSError>("Cannot examine \"" + program_folder_ + std::string(entry_.name) + "\". " +
                    TrimErrorText(platform_.ErrorText(result)));
  }
  if (result != 0) RaiseCannotList(result);
  current_.name = entry_.name;
  current_.time = entry_.time;
  return true;
}

void FolderScan::RaiseCannotList(int error) {
  Raise<EOSError>("Cannot list folder \"" + program_folder_ + "\". " +
                  TrimErrorText(platform_.ErrorText(error)));
}
