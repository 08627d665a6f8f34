#include "index_writer.h"

#include <memory>
#include <variant>

#include "failures.h"
#include "path_rules.h"

namespace {

// Removes a temporary file on every way out, unless it was put in place.
class RemovedUnlessKept {
 public:
  RemovedUnlessKept(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~RemovedUnlessKept() {
    if (!path_.empty()) files_.RemoveFile(path_);
  }
  RemovedUnlessKept(const RemovedUnlessKept&) = delete;
  RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
  const std::string& path() const { return path_; }
  // The temporary file is the index file now, and stays.
  void Keep() { path_.clear(); }

 private:
  FileSystem& files_;
  std::string path_;
};

// The report of a write that failed, stopped short or may not have reached the storage;
// it names no file, as a full disk or a lost write concerns the run, not one name.
[[noreturn]] void RaiseWriteError() { Raise<EWriteError>("Stream write error"); }

[[noreturn]] void RaiseCannotCreate(const std::string& path, const SystemError& error) {
  RaiseSystemFailure<EFCreateError>("Cannot create file \"" + path + "\"", error);
}

// Writes the lines to `file` in one write, each followed by CR LF.
void WriteLines(const IndexLines& lines, const FileHandle& file, FileSystem& files) {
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
  if (!files.WriteToFile(file, image.get(), size).ok()) RaiseWriteError();
}

// Creates or truncates the index file itself and writes it: all that is left where no
// temporary file can be made beside it.
void RewriteInPlace(const IndexLines& lines, const std::string& path, FileSystem& files) {
  SystemResult<FileHandle> created = files.CreateIndexFile(path);
  if (!created.ok()) RaiseCannotCreate(path, created.error());
  FileHandle& file = created.value();
  WriteLines(lines, file, files);
  // Network file systems and quotas may report lost writes only here.
  if (!file.Close().ok()) RaiseWriteError();
}

}  // namespace

void WriteIndexFile(const IndexLines& lines, const std::string& folder,
                    const std::string& index_name, FileSystem& files) {
  const std::string path = folder + index_name;
  SystemResult<NewTemporaryFile> created =
      files.CreateTemporaryFile(folder + TemporaryNamePrefix(index_name), path);
  if (!created.ok()) RaiseCannotCreate(path, created.error());
  auto* const made = std::get_if<TemporaryFile>(&created.value());
  if (made == nullptr) return RewriteInPlace(lines, path, files);
  // Declared before the file, so that the file is closed before it is removed.
  RemovedUnlessKept temporary(files, made->path);
  const FileHandle file = std::move(made->file);
  WriteLines(lines, file, files);
  if (const SystemResult<void> refusal = files.PrepareReplacement(path, file); !refusal.ok()) {
    RaiseCannotCreate(path, refusal.error());
  }
  // A file renamed before its data and settings are on the storage may come back empty
  // or unreadable after a power cut, with the old index gone.
  if (!files.SyncFile(file).ok()) RaiseWriteError();
  if (const SystemResult<void> replaced = files.ReplaceFile(temporary.path(), path);
      !replaced.ok()) {
    RaiseCannotCreate(path, replaced.error());
  }
  temporary.Keep();
  // Without this a power cut may bring the old index back after the run said it succeeded.
  if (!files.SyncReplacement(path).ok()) RaiseWriteError();
  // The file is closed as its handle ends: its data are on the storage, synced, and a
  // failed close cannot lose them any more.
}
