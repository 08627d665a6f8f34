#include "index_run.h"

#include "folder_scan.h"
#include "index_writer.h"
#include "listing.h"

std::string IndexFilePath(std::string_view executable_path, const PathSyntax& syntax) {
  // Only a dot that comes after the last delimiter starts the extension.
  const std::size_t last = syntax.FindLast(
      executable_path, [&](unsigned char byte) { return byte == '.' || syntax.is_delimiter(byte); });
  const bool has_extension = last != std::string_view::npos && executable_path[last] == '.';
  return std::string(executable_path.substr(0, has_extension ? last : executable_path.size())) + ".html";
}

void RunIndex(Platform& platform, char date_separator) {
  const PathSyntax& syntax = NativePathSyntax();
  const std::string executable = platform.ExecutablePath();
  const std::string folder = ProgramFolder(executable, syntax);
  // The extension's dot lies in the last component, so the index is in the folder.
  const std::string index_name = IndexFilePath(executable, syntax).substr(folder.size());
  const std::string temporary_prefix = TemporaryNamePrefix(index_name);

  // The old index stays in place for readers while the folder is read; whatever
  // stands under its name is never listed.
  EntryList entries(platform);
  std::vector<std::string> temporaries;
  {
    FolderScan scan(platform);
    if (scan.Start(folder, SearchPattern(folder, syntax), temporary_prefix)) {
      do {
        if (!syntax.is_same_name(scan.Current().name, index_name)) {
          entries.AddFile(scan.Current().name, scan.Current().time);
        }
      } while (scan.Next());
      scan.Close();
    }
    temporaries = scan.Temporaries();
  }
  // What killed runs left behind; a run still writing its own keeps it.
  for (const std::string& name : temporaries) {
    if (IsTemporaryName(name, temporary_prefix)) platform.RemoveLeftover(folder + name);
  }

  OutputList output(platform, date_separator);
  output.FillFrom(entries);
  WriteIndexFile(output, folder, index_name, platform);
}
