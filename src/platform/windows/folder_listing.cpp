#include "platform/windows/folder_listing.h"

#include <cwchar>
#include <utility>

#include "platform/utf8.h"
#include "platform/windows/shared.h"

namespace windows_platform {
namespace {

// True when `name` ends in `ending` (lower-case ASCII), ASCII case ignored.
bool EndsWithIgnoringAsciiCase(std::wstring_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::wstring_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    wchar_t c = tail[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != static_cast<wchar_t>(ending[i])) return false;
  }
  return true;
}

PackedFileTime PackLocalTime(const FILETIME& universal) {
  SYSTEMTIME utc{};
  // Only a negative tick count, a time before 1601, has no system time.
  if (!FileTimeToSystemTime(&universal, &utc)) return kEarliestPackedTime;
  // The offset is the one in force at that time, daylight saving included.
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  return PackLocalDateTime(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                           local.wSecond);
}

EntryKind KindOf(DWORD attributes) {
  // FAT lists its volume label as an entry with this attribute.
  constexpr DWORD kVolumeLabel = 0x8;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
  if ((attributes & (FILE_ATTRIBUTE_SYSTEM | kVolumeLabel)) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

// Closes a search handle of FindFirstFileW.
struct CloseSearch {
  void operator()(HANDLE search) const { FindClose(search); }
};

// An open search, owned from the call that opens it; none when the pattern matched nothing.
using Search = std::unique_ptr<void, CloseSearch>;

// Owns what FindFirstFileW gives, which is INVALID_HANDLE_VALUE rather than null on failure.
Search OwnSearch(HANDLE search) {
  return Search(search == INVALID_HANDLE_VALUE ? nullptr : search);
}

class WindowsFolderListing final : public FolderListing {
 public:
  // An enumeration whose first entry `first` already holds; no search means the
  // pattern matched nothing.
  WindowsFolderListing(Search search, const WIN32_FIND_DATAW& first, std::string ending,
                       std::string also_starting)
      : search_(std::move(search)),
        data_(first),
        first_pending_(search_ != nullptr),
        ending_(std::move(ending)),
        also_starting_(std::move(also_starting)) {}

  ListingStep Next() override {
    if (search_ == nullptr) return ListingEnd{};
    for (;;) {
      if (first_pending_) {
        first_pending_ = false;
      } else if (!FindNextFileW(search_.get(), &data_)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NO_MORE_FILES) return ListingEnd{};
        // The break names no entry, not even one passed over on the way.
        return ListingFailure{Failure(error), std::nullopt};
      }
      const std::wstring_view name(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
      const bool matches = EndsWithIgnoringAsciiCase(name, ending_);
      if (!matches && also_starting_.empty()) continue;
      name_.resize(3 * name.size());
      name_.resize(PutUtf8(name, name_.data(), name_.size()));
      FolderEntry entry;
      entry.name = name_;
      if (!also_starting_.empty() && name_.starts_with(also_starting_)) {
        entry.unexamined = true;
        return entry;
      }
      if (!matches) continue;
      entry.kind = KindOf(data_.dwFileAttributes);
      entry.hidden = (data_.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
      entry.time = PackLocalTime(data_.ftLastWriteTime);
      return entry;
    }
  }

 private:
  Search search_;
  WIN32_FIND_DATAW data_;
  bool first_pending_;
  std::string ending_;
  std::string also_starting_;
  std::string name_;
};

}  // namespace

SystemResult<std::unique_ptr<FolderListing>> OpenFolderListing(const std::string& folder,
                                                               std::string_view ending,
                                                               std::string_view also_starting) {
  // Every name is listed and the ending checked here, so that the same pass also
  // meets the names that start with `also_starting`.
  WIN32_FIND_DATAW first{};
  Search search = OwnSearch(FindFirstFileW(SystemPath(folder + "*").c_str(), &first));
  if (search == nullptr && GetLastError() != ERROR_FILE_NOT_FOUND) return LastFailure();
  std::string lower_ending(ending);
  for (char& c : lower_ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::unique_ptr<FolderListing>(std::make_unique<WindowsFolderListing>(
      std::move(search), first, std::move(lower_ending), std::string(also_starting)));
}

}  // namespace windows_platform
