// Any executable path gives an index path and a program folder that keep the
// path's folder and only ever change its last component.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "path_rules.h"
#include "path_syntaxes.h"

namespace {

bool IsDelimiterAt(std::string_view path, std::size_t i, const PathSyntax& syntax) {
  const auto byte = static_cast<unsigned char>(path[i]);
  return byte != 0 && syntax.is_delimiter(byte);
}

void CheckPath(std::string_view path, const PathSyntax& syntax) {
  std::size_t component = 0;  // where the last component starts
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsDelimiterAt(path, i, syntax)) component = i + 1;
  }

  const std::string folder = ProgramFolder(path, syntax);
  Check(folder == path.substr(0, component));

  const std::string prefix = FolderPrefix(folder, syntax);
  Check(prefix.starts_with(folder) && prefix.back() == syntax.separator);
  Check(prefix.size() - folder.size() <= 1);

  const std::string index = IndexFilePath(path, syntax);
  Check(index.ends_with(".html"));
  const std::string_view kept(index.data(), index.size() - 5);
  Check(path.starts_with(kept) && kept.size() >= component);
  if (kept.size() < path.size()) {
    // What was replaced is an extension: a dot, and no later dot or delimiter.
    Check(path[kept.size()] == '.');
    for (std::size_t i = kept.size() + 1; i < path.size(); ++i) {
      Check(path[i] != '.' && !IsDelimiterAt(path, i, syntax));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  CheckPath(path, kSlashSyntax);
  CheckPath(path, kBackslashSyntax);
  return 0;
}
