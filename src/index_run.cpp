#include "index_run.h"

#include <string>
#include <vector>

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
  // whatever stands under its name is never listed. In a folder that ignores case it may
  // stand under another spelling (copied from Windows, left by a run of PageIndex.exe),
  // which not every file system tells by the file's number: names that differ from the
  // index's only in case are held back until the scan shows which kind of folder it is.
  EntryList entries;
  struct HeldBack {
    std::string name;
    ChangeInstant instant;
    PackedFileTime time;
  };
  std::vector<HeldBack> other_spellings;
  bool own_spelling_listed = false;
  const std::vector<std::string> temporaries =
      ScanFolder(platform.files, folder, temporary_prefix, [&](const FoundFile& file) {
        if (syntax.is_same_name(file.name, index_name)) {
          own_spelling_listed = true;
        } else if (IsSameIgnoringAsciiCase(file.name, index_name)) {
          other_spellings.push_back({std::string(file.name), file.instant, file.time});
        } else {
          entries.AddFile(file.name, file.instant, file.time);
        }
      });
  // Where the index's own spelling is listed, or a look-up of it finds nothing, the folder
  // tells case apart and those names are documents; otherwise they are the index.
  if (!other_spellings.empty() &&
      (own_spelling_listed || !platform.files.Exists(folder + index_name))) {
    for (const HeldBack& held : other_spellings)
      entries.AddFile(held.name, held.instant, held.time);
  }
  // What killed runs left behind; a run still writing its own keeps it.
  for (const std::string& name : temporaries) {
    if (IsTemporaryName(name, temporary_prefix)) platform.files.RemoveLeftover(folder + name);
  }

  const std::span<const IndexEntry> ordered = entries.Order(platform.locale);
  const OutputList lines(ordered, platform.locale, date_separator);
  WriteIndexFile(lines, folder, index_name, platform.files);
}
