#include "index_run.h"

#include "entry_list.h"
#include "failures.h"
#include "folder_scan.h"
#include "index_line.h"
#include "index_writer.h"
#include "path_rules.h"

void RunIndex(const Platform& platform, std::string_view date_separator) {
  const PathSyntax& syntax = NativePathSyntax();
  SystemResult<std::string> own_path = platform.process.ExecutablePath();
  if (!own_path.ok()) {
    RaiseSystemFailure<EOSError>("Cannot find the program's own path", own_path.error());
  }
  const std::string& executable = own_path.value();
  const std::string program_folder = ProgramFolder(executable, syntax);
  // The extension's dot lies in the last component, so the index is in the folder.
  const std::string index_name = IndexFilePath(executable, syntax).substr(program_folder.size());
  // The one spelling of the folder that every path inside it starts with.
  const std::string folder = FolderPrefix(program_folder, syntax);
  const std::string temporary_prefix = TemporaryNamePrefix(index_name);

  // Scan and enter. The old index stays in place for readers while the folder is read;
  // whatever stands under its name is never listed.
  EntryList entries;
  const std::vector<std::string> temporaries =
      ScanFolder(platform.files, folder, temporary_prefix, [&](const FoundFile& file) {
        if (!syntax.is_same_name(file.name, index_name)) {
          entries.AddFile(file.name, file.time);
        }
      });
  // What killed runs left behind; a run still writing its own keeps it.
  for (const std::string& name : temporaries) {
    if (IsTemporaryName(name, temporary_prefix)) platform.files.RemoveLeftover(folder + name);
  }

  const std::span<const IndexEntry> ordered = entries.Order(platform.locale);
  const OutputList lines(ordered, platform.locale, date_separator);
  WriteIndexFile(lines, folder, index_name, platform.files);
}
