#include "index_writer.h"

#include <memory>

#include "failures.h"
#include "path_rules.h"
#include "platform/platform.h"

namespace {

// Owns an open file and closes it on every way out; a temporary file that was not put
// in place is removed as well.
class OpenFile {
 public:
  OpenFile(Platform& platform, FileHandle handle, std::string temporary_path = {})
      : platform_(platform), handle_(handle), temporary_path_(std::move(temporary_path)) {}
  ~OpenFile() {
    if (handle_ != kNoFile) platform_.CloseFile(handle_);
    if (!temporary_path_.empty()) platform_.RemoveFile(temporary_path_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  FileHandle handle() const { return handle_; }
  // Closes the file; false when the system reports that the close failed.
  bool Close() {
    const FileHandle handle = handle_;
    handle_ = kNoFile;
    return platform_.CloseFile(handle);
  }
  // The temporary file is the index file now, and stays.
  void Keep() { temporary_path_.clear(); }

 private:
  Platform& platform_;
  FileHandle handle_;
  std::string temporary_path_;
};

// The report of a write that failed, stopped short or may not have reached the storage;
// it names no file, as a full disk or a lost write concerns the run, not one name.
[[noreturn]] void RaiseWriteError() { Raise<EWriteError>("Stream write error"); }

[[noreturn]] void RaiseCannotCreate(const std::string& path, int error, Platform& platform) {
  Raise<EFCreateError>("Cannot create file \"" + platform.FullPath(path) + "\". " +
                       TrimErrorText(platform.ErrorText(error)));
}

// Writes the lines to `file` in one write, each followed by CR LF.
void WriteLines(const IndexLines& lines, FileHandle file, Platform& platform) {
  // The image is sized in a counting pass so that it takes exactly one allocation.
  const std::size_t count = lines.Count();
  std::size_t size = 0;
  for (std::size_t i = 0; i < count; ++i) size += lines.Length(i) + 2;
  if (size == 0) return;
  const auto image = std::make_unique_for_overwrite<char[]>(size);
  char* out = image.get();
  for (std::size_t i = 0; i < count; ++i) {
    out = lines.Copy(i, out);
    *out++ = '\r';
    *out++ = '\n';
  }
  std::size_t written = 0;
  if (!platform.WriteToFile(file, image.get(), size, written) || written != size) {
    RaiseWriteError();
  }
}

// Creates or truncates the index file itself and writes it: all that is left where no
// temporary file can be made beside it.
void RewriteInPlace(const IndexLines& lines, const std::string& path, Platform& platform) {
  int error = 0;
  const FileHandle handle = platform.CreateIndexFile(path, error);
  if (handle == kNoFile) RaiseCannotCreate(path, error, platform);
  OpenFile file(platform, handle);
  WriteLines(lines, file.handle(), platform);
  // Network file systems and quotas may report lost writes only here.
  if (!file.Close()) RaiseWriteError();
}

}  // namespace

void WriteIndexFile(const IndexLines& lines, const std::string& folder,
                    const std::string& index_name, Platform& platform) {
  const std::string path = folder + index_name;
  std::string temporary;
  int error = 0;
  bool folder_closed = false;
  const FileHandle handle = platform.CreateTemporaryFile(folder + TemporaryNamePrefix(index_name),
                                                         temporary, error, folder_closed);
  if (handle == kNoFile) {
    if (folder_closed) return RewriteInPlace(lines, path, platform);
    RaiseCannotCreate(path, error, platform);
  }
  OpenFile file(platform, handle, temporary);
  WriteLines(lines, file.handle(), platform);
  if (const int refusal = platform.PrepareReplacement(path, file.handle()); refusal != 0) {
    RaiseCannotCreate(path, refusal, platform);
  }
  // A file renamed before its data and settings are on the storage may come back empty
  // or unreadable after a power cut, with the old index gone.
  if (!platform.SyncFile(file.handle())) RaiseWriteError();
  if (!platform.ReplaceFile(temporary, path, error)) RaiseCannotCreate(path, error, platform);
  file.Keep();
  // Without this a power cut may bring the old index back after the run said it succeeded.
  if (!platform.SyncReplacement(path)) RaiseWriteError();
  // The data are on the storage, synced: a close cannot lose them any more.
  file.Close();
}
