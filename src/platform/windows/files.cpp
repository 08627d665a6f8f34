#include "platform/windows/files.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/temporary_tag.h"
#include "platform/windows/folder_listing.h"
#include "platform/windows/replacement.h"
#include "platform/windows/shared.h"

namespace windows_platform {
namespace {

// A new temporary file's tag, which differs from run to run and call to call. The
// exclusive create keeps names apart; the tags only make a clash rare.
std::string RandomTag() {
  static std::uint64_t state = 0;
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  state += static_cast<std::uint64_t>(counter.QuadPart) ^
           (std::uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount64();
  TagBytes bytes;
  for (std::size_t i = 0; i < bytes.size(); i += 8) {
    // splitmix64
    std::uint64_t mixed = (state += 0x9E3779B97F4A7C15ull);
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    mixed ^= mixed >> 31;
    for (std::size_t k = i; k < i + 8 && k < bytes.size(); ++k, mixed >>= 8) {
      bytes[k] = static_cast<unsigned char>(mixed & 0xFF);
    }
  }
  return MakeTemporaryTag(bytes);
}

// The error code under which the index file just opened as `file` (asked for as `path`)
// is refused, or 0 when it is a file on disk of the user's own, with no other name and
// reached through no link, and so may be cut.
DWORD RefusalOfIndexFile(HANDLE file, const std::wstring& path) {
  // NUL, CON, a named pipe: no file whose contents the index could be.
  if (GetFileType(file) != FILE_TYPE_DISK) return ERROR_ACCESS_DENIED;
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) return GetLastError();
  // A symbolic link or junction, opened as itself.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return ERROR_CANT_RESOLVE_FILENAME;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_ACCESS_DENIED;
  if (information.nNumberOfLinks != 1) return ERROR_TOO_MANY_LINKS;
  // Wine shows a Unix symbolic link as the file it leads to, with no reparse attribute.
  if (const DWORD error = RefusalOfLink(file, path); error != 0) return error;
  // ADVAPI32 is loaded only to rewrite an index in place or to replace one.
  return RefusalOfOwner(SystemLibrary(L"advapi32.dll"), file);
}

class WindowsFileSystem final : public FileSystem {
 public:
  SystemResult<std::unique_ptr<FolderListing>> OpenFolder(const std::string& folder,
                                                          std::string_view ending,
                                                          std::string_view also_starting) override {
    return OpenFolderListing(folder, ending, also_starting);
  }

  SystemResult<FileHandle> CreateIndexFile(const std::string& path) override {
    // Others may write the folder and plant anything at the path: a link is opened as
    // itself, and what was opened is examined before it is cut, so that nothing but the
    // user's own index is ever changed. A new file is made only where none stands, which
    // never follows a link, not even Wine's to a file that does not exist.
    const std::wstring system_path = SystemPath(path);
    const auto open = [&](DWORD disposition) {
      return Handle(CreateFileW(system_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
    };
    Handle existing = open(OPEN_EXISTING);
    if (!existing.is_open() && GetLastError() != ERROR_FILE_NOT_FOUND) return LastFailure();
    Handle file = existing.is_open() ? std::move(existing) : open(CREATE_NEW);
    if (!file.is_open()) {
      // Nothing to open, yet something in the way of a new file: a link that leads nowhere.
      const DWORD code = GetLastError();
      const bool in_the_way = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
      return Failure(in_the_way ? ERROR_CANT_RESOLVE_FILENAME : code);
    }
    if (const DWORD refusal = RefusalOfIndexFile(file.get(), system_path); refusal != 0) {
      return Failure(refusal);
    }
    if (!SetEndOfFile(file.get())) return LastFailure();
    return Own(std::move(file));
  }

  // The old index's settings are all carried by PrepareReplacement.
  SystemResult<NewTemporaryFile> CreateTemporaryFile(const std::string& path_prefix,
                                                     const std::string&) override {
    for (;;) {
      std::string path = path_prefix + RandomTag();
      // Shared for deletion so that the file can be renamed while it is open; other
      // runs remove a leftover only when they can open it alone.
      Handle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (file.is_open())
        return NewTemporaryFile(TemporaryFile{Own(std::move(file)), std::move(path)});
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) {
        return NewTemporaryFile(ClosedFolder{});
      }
      return Failure(code);
    }
  }

  SystemResult<void> WriteToFile(const FileHandle& file, const char* data,
                                 std::size_t size) override {
    // One call's count is 32 bits wide; a larger image goes in several calls.
    std::size_t written = 0;
    while (written < size) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - written, 0x7FFFF000));
      DWORD done = 0;
      if (!WriteFile(HandleOf(file), data + written, chunk, &done, nullptr)) return LastFailure();
      written += done;
      // Fewer bytes than asked, and no reason given: the disk is full.
      if (done < chunk) return Failure(ERROR_DISK_FULL);
    }
    return {};
  }

  SystemResult<void> SyncFile(const FileHandle& file) override {
    if (!FlushFileBuffers(HandleOf(file))) return LastFailure();
    return {};
  }

  SystemResult<void> PrepareReplacement(const std::string& path, const FileHandle& file) override {
    return windows_platform::PrepareReplacement(path, HandleOf(file));
  }

  SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path) override {
    return windows_platform::ReplaceFile(temporary, path);
  }

  SystemResult<void> SyncReplacement(const std::string& path) override {
    return windows_platform::SyncReplacement(path);
  }

  void RemoveLeftover(const std::string& path) override {
    // Opened alone, or not at all while the run that made it has it open; the file goes
    // as the handle closes.
    const Handle file(CreateFileW(SystemPath(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  }

  void RemoveFile(const std::string& path) override { DeleteFileW(SystemPath(path).c_str()); }

  bool Exists(const std::string& path) override {
    return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

 private:
  FileHandle Own(Handle file) {
    return FileHandle(*this, reinterpret_cast<std::intptr_t>(file.Release()));
  }

  // The system's handle of a file this file system opened.
  static HANDLE HandleOf(const FileHandle& file) {
    return reinterpret_cast<HANDLE>(file.system_handle());
  }

  SystemResult<void> CloseFile(std::intptr_t system_handle) override {
    if (!CloseHandle(reinterpret_cast<HANDLE>(system_handle))) return LastFailure();
    return {};
  }
};

}  // namespace

FileSystem& SystemFiles() {
  static WindowsFileSystem files;
  return files;
}

}  // namespace windows_platform
