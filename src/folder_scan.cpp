/*
 * Walks the folder listing one step at a time and turns its outcome into three things. Each
 * visible file whose name ends in ".html" goes to the caller's callback. Each entry marked
 * unexamined is returned by name. Each listing failure is raised as EOSError.
 */
#include "folder_scan.h"

#include <memory>
#include <variant>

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
  // `opened` owns the listing, so it is released on every way out, including a throw from `found`
  // or RaiseSystemFailure.
  FolderListing& listing = *opened.value();
  std::vector<std::string> temporaries;
  for (;;) {
    const ListingStep step = listing.Next();
    if (const auto* failure = std::get_if<ListingFailure>(&step)) {
      // A failure that names an entry concerns that one entry, and its name is joined directly
      // onto the folder text for the report.
      if (failure->entry) {
        RaiseSystemFailure<EOSError>(
            "Cannot examine \"" + program_folder + std::string(*failure->entry) + "\"",
            failure->error);
      }
      RaiseSystemFailure<EOSError>(cannot_list, failure->error);
    }
    const auto* entry = std::get_if<FolderEntry>(&step);
    // A step that is neither a failure nor an entry ends the listing.
    if (entry == nullptr) return temporaries;
    if (entry->unexamined) {
      temporaries.emplace_back(entry->name);
    } else if (entry->kind == EntryKind::kFile && !entry->hidden) {
      found({entry->name, entry->instant, entry->time});
    }
  }
}
