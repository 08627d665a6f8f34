#include "folder_scan.h"

#include <memory>

#include "failures.h"

namespace {

// The ending of the names of documents (ASCII case ignored).
constexpr std::string_view kDocumentEnding = ".html";

}  // namespace

std::vector<std::string> ScanFolder(FileSystem& files, const std::string& program_folder,
                                    const std::string& temporary_prefix,
                                    const std::function<void(const FoundFile& file)>& found) {
  const std::string cannot_list = "Cannot list folder \"" + program_folder + "\"";
  SystemResult<std::unique_ptr<FolderListing>> opened =
      files.OpenFolder(program_folder, kDocumentEnding, temporary_prefix);
  if (!opened.ok()) RaiseSystemFailure<EOSError>(cannot_list, opened.error());
  FolderListing& listing = *opened.value();
  std::vector<std::string> temporaries;
  for (;;) {
    FolderEntry entry;
    const SystemResult<bool> next = listing.Next(entry);
    if (!next.ok() && !entry.name.empty()) {
      RaiseSystemFailure<EOSError>(
          "Cannot examine \"" + program_folder + std::string(entry.name) + "\"", next.error());
    }
    if (!next.ok()) RaiseSystemFailure<EOSError>(cannot_list, next.error());
    if (!next.value()) return temporaries;
    if (entry.unexamined) {
      temporaries.emplace_back(entry.name);
    } else if (entry.kind == EntryKind::kFile && !entry.hidden) {
      found({entry.name, entry.time});
    }
  }
}
