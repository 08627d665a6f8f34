#include "index_run.h"

#include "entry_list.h"
#include "folder_scan.h"
#include "index_line.h"
#include "index_writer.h"
#include "path_rules.h"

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
    if (scan.Start(FolderPrefix(folder, syntax), temporary_prefix)) {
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
