#include "path_rules.h"

#include <algorithm>

namespace {

// The longest name a folder entry may have, in bytes.
constexpr std::size_t kLongestName = 255;
constexpr std::string_view kTemporaryMark = ".tmp.";

}  // namespace

std::string ProgramFolder(std::string_view executable_path, const PathSyntax& syntax) {
  const std::size_t last = syntax.FindLast(executable_path, syntax.is_delimiter);
  if (last == std::string_view::npos) return {};
  return std::string(executable_path.substr(0, last + 1));
}

std::string FolderPrefix(std::string_view program_folder, const PathSyntax& syntax) {
  std::string prefix(program_folder);
  const std::size_t last = syntax.FindLast(program_folder, syntax.is_delimiter);
  // Only a delimiter that ends the folder and is a folder separator (not a drive's
  // ":") makes the extra separator unnecessary.
  const bool ends_in_separator = last != std::string_view::npos &&
                                 last + 1 == program_folder.size() &&
                                 program_folder[last] == syntax.separator;
  if (!ends_in_separator) prefix += syntax.separator;
  return prefix;
}

std::string IndexFilePath(std::string_view executable_path, const PathSyntax& syntax) {
  // Only a dot that comes after the last delimiter starts the extension.
  const std::size_t last = syntax.FindLast(executable_path, [&](unsigned char byte) {
    return byte == '.' || syntax.is_delimiter(byte);
  });
  const bool has_extension = last != std::string_view::npos && executable_path[last] == '.';
  return std::string(executable_path.substr(0, has_extension ? last : executable_path.size())) +
         ".html";
}

std::string TemporaryNamePrefix(std::string_view index_name) {
  std::size_t keep = index_name.size();
  const std::size_t room = kLongestName - 1 - kTemporaryMark.size() - kTemporaryTagLength;
  if (keep > room) {
    keep = room;
    // A UTF-8 character is cut before its first byte, never inside it.
    while (keep > 0 && (static_cast<unsigned char>(index_name[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string prefix = ".";
  prefix.append(index_name.substr(0, keep));
  prefix.append(kTemporaryMark);
  return prefix;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && IsTemporaryTag(name.substr(prefix.size()));
}

bool IsSameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}
