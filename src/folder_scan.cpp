#include "folder_scan.h"

#include <memory>

#include "failures.h"

namespace {

// The ending of the names of documents (ASCII case ignored).
constexpr std::string_view kDocumentEnding = ".html";

[[noreturn]] void RaiseCannotList(const std::string& folder, int error, Platform& platform) {
  Raise<EOSError>("Cannot list folder \"" + folder + "\". " +
                  TrimErrorText(platform.ErrorText(error)));
}

}  // namespace

std::vector<std::string> ScanFolder(Platform& platform, const std::string& program_folder,
                                    const std::string& temporary_prefix,
                                    const std::function<void(const FoundFile& file)>& found) {
  int error = 0;
  const std::unique_ptr<FolderListing> listing =
      platform.OpenFolder(program_folder, kDocumentEnding, temporary_prefix, error);
  if (!listing) RaiseCannotList(program_folder, error, platform);
  std::vector<std::string> temporaries;
  for (;;) {
    FolderEntry entry;
    const int result = listing->Next(entry);
    if (result == kEndOfFolder) return temporaries;
    if (result != 0 && !entry.name.empty()) {
      Raise<EOSError>("Cannot examine \"" + program_folder + std::string(entry.name) + "\". " +
                      TrimErrorText(platform.ErrorText(result)));
    }
    if (result != 0) RaiseCannotList(program_folder, result, platform);
    if (entry.unexamined) {
      temporaries.emplace_back(entry.name);
    } else if (entry.kind == EntryKind::kFile && !entry.hidden) {
      found({entry.name, entry.time});
    }
  }
}
