#include "folder_scan.h"

#include "failures.h"

namespace {

std::size_t LastDelimiter(std::string_view path, const PathSyntax& syntax) {
  return syntax.FindLast(path, syntax.is_delimiter);
}

constexpr std::uint32_t kExcludedAttributes =
    kAttributeHidden | kAttributeSystem | kAttributeVolumeLabel | kAttributeDirectory;

}  // namespace

std::string ProgramFolder(std::string_view executable_path, const PathSyntax& syntax) {
  const std::size_t last = LastDelimiter(executable_path, syntax);
  if (last == std::string_view::npos) return {};
  return std::string(executable_path.substr(0, last + 1));
}

std::string SearchPattern(std::string_view program_folder, const PathSyntax& syntax) {
  std::string pattern(program_folder);
  const std::size_t last = LastDelimiter(program_folder, syntax);
  // Only a delimiter that ends the folder and is a folder separator (not a drive's
  // ":") makes the extra separator unnecessary.
  const bool ends_in_separator = last != std::string_view::npos &&
                                 last + 1 == program_folder.size() &&
                                 program_folder[last] == syntax.separator;
  if (!ends_in_separator) pattern += syntax.separator;
  pattern += "*.html";
  return pattern;
}

bool FolderScan::Start(const std::string& program_folder, const std::string& pattern,
                       const std::string& temporary_prefix) {
  program_folder_ = program_folder;
  int error = 0;
  listing_ = platform_.OpenFolder(pattern, temporary_prefix, error);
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
