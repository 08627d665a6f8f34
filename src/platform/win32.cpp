// The platform layer on Windows: the wide (UTF-16) entry points throughout, with every
// name, path and message handed to the rest of the program as UTF-8.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/path_syntax.h"
#include "platform/platform.h"
#include "platform/temporary_tag.h"
#include "platform/utf8.h"

namespace {

bool IsDelimiter(unsigned char byte) { return byte == '\\' || byte == ':'; }

// The most UTF-16 units a path of the wide calls holds, its NUL included.
constexpr std::size_t kLongestPath = 32768;

std::string Utf8(std::wstring_view wide) { return Utf8FromUtf16(wide); }

std::wstring Utf16(std::string_view text) { return Utf16FromUtf8<wchar_t>(text); }

std::string ErrorText(int code) {
  wchar_t text[1024];
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, static_cast<DWORD>(code), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  return Utf8({text, length});
}

// A failure the system reported with `code`.
SystemError Failure(DWORD code) { return {static_cast<int>(code), ErrorText}; }

// The failure of the last system call, as GetLastError tells it.
SystemError LastFailure() { return Failure(GetLastError()); }

// An open handle, closed when it ends unless it was released; moved, never copied.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (is_open()) CloseHandle(handle_);
  }

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Hands the handle over to a new owner.
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE handle_;
};

// Names compare as the file system compares them: without regard to case, by the
// system's own upper-case table.
bool IsSameName(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool ascii = true;
    bool equal = true;
    for (std::size_t i = 0; i < a.size() && ascii; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      ascii = x < 0x80 && y < 0x80;
      const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
      equal = equal && lower(x) == lower(y);
    }
    if (ascii) return equal;
  } else if (std::all_of(a.begin(), a.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
             std::all_of(b.begin(), b.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return false;
  }
  const std::wstring wide_a = Utf16(a);
  const std::wstring wide_b = Utf16(b);
  return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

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

// The absolute form of `path`, or `path` itself when it has none.
std::wstring FullWidePath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

// `path` as the wide calls take it at any length: absolute, and with the "\\?\"
// prefix that lifts the 260-character limit on drive and network paths.
std::wstring SystemPath(const std::string& path) {
  const std::wstring wide = Utf16(path);
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
  const std::wstring full = FullWidePath(wide);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return full;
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

// The instant of a time in 100-nanosecond ticks since 1601, as the file system keeps it.
ChangeInstant InstantOf(const FILETIME& universal) {
  constexpr std::int64_t kTicksPerSecond = 10000000;
  constexpr std::int64_t kSeconds1601To1970 = 11644473600;
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(universal.dwHighDateTime) << 32) | universal.dwLowDateTime;
  return ToChangeInstant(static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSeconds1601To1970);
}

EntryKind KindOf(DWORD attributes) {
  // FAT lists its volume label as an entry with this attribute.
  constexpr DWORD kVolumeLabel = 0x8;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
  if ((attributes & (FILE_ATTRIBUTE_SYSTEM | kVolumeLabel)) != 0) return EntryKind::kOther;
  return EntryKind::kFile;
}

// Whether `handle` is a console rather than a file, a pipe or a device such as NUL.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

// A DLL of the system's own folder, loaded for one task and released after it. The
// program imports only KERNEL32 and the C library at start-up: every other DLL, with
// the DLLs it loads in turn, costs a run that does not need it.
class SystemLibrary {
 public:
  explicit SystemLibrary(const wchar_t* name)
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  ~SystemLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // The library's function `name` as a `Call`; null when the library or the function
  // is missing.
  template <class Call>
  Call Find(const char* name) const {
    if (module_ == nullptr) return nullptr;
    // Through void (*)(), which any function pointer may be cast to and from.
    return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(module_, name)));
  }

 private:
  HMODULE module_;
};

// Whether `window` is shown. USER32 is loaded only here, after a failure, so that a run
// that succeeds never loads it; where it cannot be loaded, nothing counts as shown.
bool IsWindowShown(HWND window) {
  const SystemLibrary user32(L"user32.dll");
  const auto is_visible = user32.Find<BOOL(WINAPI*)(HWND)>("IsWindowVisible");
  return is_visible != nullptr && is_visible(window) != 0;
}

// True when a failed read or change of a security descriptor means only that the file
// system keeps none (FAT, exFAT, some network shares).
bool KeepsNoDescriptors(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

// Gives the open temporary file `file` the security descriptor of the file open as `old`
// (with READ_CONTROL): its DACL, protected from inheritance or not as the old one is,
// and its owner and group where the user may set them. Returns 0 or the error code of a
// descriptor that could not be read or set; a file system that keeps none is no failure.
// Where ADVAPI32 (`advapi32`) cannot be loaded, the new file keeps the descriptor the
// folder gave it.
DWORD CarryDescriptor(const SystemLibrary& advapi32, HANDLE old, HANDLE file) {
  using GetCall = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
  using SetCall = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
  const auto get_security = advapi32.Find<GetCall>("GetKernelObjectSecurity");
  const auto set_security = advapi32.Find<SetCall>("SetKernelObjectSecurity");
  if (get_security == nullptr || set_security == nullptr) return 0;

  // Self-relative, with the DACL's control flags (protected, inherited) beside it.
  const auto read = [&](HANDLE handle, std::vector<BYTE>& descriptor) -> DWORD {
    constexpr SECURITY_INFORMATION kParts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    while (!get_security(handle, kParts, descriptor.data(), static_cast<DWORD>(descriptor.size()),
                         &size)) {
      const DWORD error = GetLastError();
      if (error != ERROR_INSUFFICIENT_BUFFER || size <= descriptor.size()) return error;
      descriptor.resize(size);
    }
    return 0;
  };
  std::vector<BYTE> descriptor;
  std::vector<BYTE> given;  // what the folder gave the new file
  DWORD error = read(old, descriptor);
  if (error == 0) error = read(file, given);
  if (error != 0) return KeepsNoDescriptors(error) ? 0 : error;
  // Mostly the folder gives the new index what it gave the old one. Wine derives a DACL
  // from the Unix permission bits and back, and the way back may change those bits.
  if (given == descriptor) return 0;
  // The temporary file is open for its data. Its DACL is the user's to set on a file of
  // their own (WRITE_DAC); its owner and group need a right (WRITE_OWNER) that the
  // folder may not give the user.
  const Handle settable = [file] {
    HANDLE reopened = INVALID_HANDLE_VALUE;
    for (const DWORD access : {DWORD{WRITE_DAC | WRITE_OWNER}, DWORD{WRITE_DAC}}) {
      reopened =
          ReOpenFile(file, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
      if (reopened != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) break;
    }
    return Handle(reopened);
  }();
  if (!settable.is_open()) {
    error = GetLastError();
    return KeepsNoDescriptors(error) ? 0 : error;
  }
  // An owner the user may not give a file (another user, a group of which the user is
  // not an owner), or a handle without the right, leaves the new file's own: no failure.
  set_security(settable.get(), OWNER_SECURITY_INFORMATION, descriptor.data());
  set_security(settable.get(), GROUP_SECURITY_INFORMATION, descriptor.data());
  if (set_security(settable.get(), DACL_SECURITY_INFORMATION, descriptor.data())) return 0;
  error = GetLastError();
  return KeepsNoDescriptors(error) ? 0 : error;
}

// The path of the file or folder open as `handle` on its volume, every link on the way
// resolved; empty, with the error left for GetLastError, when the system cannot say.
// (GetFinalPathNameByHandleW would name the volume too, but under Wine it fails on paths
// longer than MAX_PATH.)
std::wstring ResolvedPath(HANDLE handle) {
  std::vector<BYTE> buffer(sizeof(FILE_NAME_INFO) + kLongestPath * sizeof(wchar_t));
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                    static_cast<DWORD>(buffer.size()))) {
    return {};
  }
  const auto* name = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return {name->FileName, name->FileNameLength / sizeof(wchar_t)};
}

// Whether the file open as `file`, asked for by the absolute path `path`, lies there under
// its own name rather than at the end of a link: its resolved path must be its folder's
// and its name. Returns 0 when it does, else the error code of the refusal.
DWORD RefusalOfLink(HANDLE file, const std::wstring& path) {
  const std::size_t separator = path.rfind(L'\\');
  if (separator == std::wstring::npos) return ERROR_BAD_PATHNAME;
  // A link on the way to the folder is no link to the index: the folder is resolved too.
  const Handle folder(CreateFileW(path.substr(0, separator + 1).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.is_open()) return GetLastError();
  std::wstring expected = ResolvedPath(folder.get());
  if (expected.empty()) return GetLastError();
  if (expected.back() != L'\\') expected += L'\\';
  expected.append(path, separator + 1);
  const std::wstring reached = ResolvedPath(file);
  if (reached.empty()) return GetLastError();
  const bool same =
      CompareStringOrdinal(reached.data(), static_cast<int>(reached.size()), expected.data(),
                           static_cast<int>(expected.size()), TRUE) == CSTR_EQUAL;
  return same ? 0 : ERROR_CANT_RESOLVE_FILENAME;
}

// Whether the file open as `file` (with READ_CONTROL) is the user's own: its owner is the
// user, or the owner the user's new files get (on Windows an administrator's may be the
// Administrators group). Returns 0 when it is, else the error code of the refusal; a file
// system that keeps no owners has no other user's files. Where ADVAPI32 (`advapi32`)
// cannot be loaded, nobody can tell, and the file is refused.
DWORD RefusalOfOwner(const SystemLibrary& advapi32, HANDLE file) {
  using GetSecurityCall =
      BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
  using GetOwnerCall = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSID*, LPBOOL);
  using OpenTokenCall = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
  using GetTokenCall = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
  using EqualCall = BOOL(WINAPI*)(PSID, PSID);
  const auto get_security = advapi32.Find<GetSecurityCall>("GetKernelObjectSecurity");
  const auto get_owner = advapi32.Find<GetOwnerCall>("GetSecurityDescriptorOwner");
  const auto open_token = advapi32.Find<OpenTokenCall>("OpenProcessToken");
  const auto get_token = advapi32.Find<GetTokenCall>("GetTokenInformation");
  const auto equal = advapi32.Find<EqualCall>("EqualSid");
  if (get_security == nullptr || get_owner == nullptr || open_token == nullptr ||
      get_token == nullptr || equal == nullptr) {
    return ERROR_PROC_NOT_FOUND;
  }
  // Both reads ask for the size first, then fill a buffer of that size.
  const auto read = [](auto&& call, std::vector<BYTE>& bytes) -> DWORD {
    DWORD size = 0;
    while (!call(bytes.data(), static_cast<DWORD>(bytes.size()), &size)) {
      const DWORD error = GetLastError();
      if (error != ERROR_INSUFFICIENT_BUFFER || size <= bytes.size()) return error;
      bytes.resize(size);
    }
    return 0;
  };
  std::vector<BYTE> descriptor;
  DWORD error = read(
      [&](BYTE* into, DWORD size, DWORD* needed) {
        return get_security(file, OWNER_SECURITY_INFORMATION, into, size, needed);
      },
      descriptor);
  if (error != 0) return KeepsNoDescriptors(error) ? 0 : error;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!get_owner(descriptor.data(), &owner, &defaulted)) return GetLastError();
  if (owner == nullptr) return ERROR_INVALID_OWNER;
  HANDLE opened = nullptr;
  if (!open_token(GetCurrentProcess(), TOKEN_QUERY, &opened)) return GetLastError();
  const Handle token(opened);
  for (const TOKEN_INFORMATION_CLASS part : {TokenUser, TokenOwner}) {
    std::vector<BYTE> information;
    error = read([&](BYTE* into, DWORD size,
                     DWORD* needed) { return get_token(token.get(), part, into, size, needed); },
                 information);
    if (error != 0) return error;
    // Both structures start with the SID's pointer.
    const PSID user = part == TokenUser
                          ? reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid
                          : reinterpret_cast<TOKEN_OWNER*>(information.data())->Owner;
    if (equal(owner, user)) return 0;
  }
  return ERROR_ACCESS_DENIED;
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

// Keys that are pressed on the way to something else, such as Alt+Tab to another window.
bool IsModifierKey(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN ||
         key == VK_RWIN || key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL;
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

class Win32FolderListing final : public FolderListing {
 public:
  // An enumeration whose first entry `first` already holds; no search means the
  // pattern matched nothing.
  Win32FolderListing(Search search, const WIN32_FIND_DATAW& first, std::string ending,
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
      entry.instant = InstantOf(data_.ftLastWriteTime);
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

class Win32Process final : public Process {
 public:
  // Windows puts the user's locale in force for every process.
  void StartUp() override {}

  SystemResult<std::string> ExecutablePath() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return LastFailure();
      // A path that fills the buffer may have been cut, and would name another file.
      if (length < path.size()) return Utf8({path.data(), length});
      if (path.size() >= kLongestPath) return Failure(ERROR_FILENAME_EXCED_RANGE);
      path.resize(std::min(2 * path.size(), kLongestPath));
    }
  }

  void DescribeCodeAddress(const void* address, char* module, std::size_t module_size,
                           std::uintptr_t& offset) override {
    HMODULE holder = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &holder)) {
      holder = GetModuleHandleW(nullptr);
    }
    offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(holder);
    // Static, as the report may be written when memory is exhausted.
    static wchar_t path[kLongestPath];
    const DWORD length = GetModuleFileNameW(holder, path, kLongestPath);
    std::size_t start = std::min<std::size_t>(length, kLongestPath);
    const std::size_t end = start;
    while (start > 0 &&
           !(path[start - 1] < 0x80 && IsDelimiter(static_cast<unsigned char>(path[start - 1])))) {
      --start;
    }
    module[PutUtf8(std::wstring_view(path + start, end - start), module, module_size - 1)] = '\0';
  }

  std::size_t ToConsoleCodePage(char* text, std::size_t length) override {
    static wchar_t wide[kFailureReportSize];
    static char converted[kFailureReportSize];
    if (length > kFailureReportSize) return length;
    const int units = static_cast<int>(PutUtf16({text, length}, wide));
    const int size = WideCharToMultiByte(CP_OEMCP, 0, wide, units, converted,
                                         static_cast<int>(length), nullptr, nullptr);
    // A console code page that would need more room than UTF-8 (only UTF-8 itself,
    // for bytes that start no character) gets the report as it is.
    if (size <= 0) return length;
    std::memcpy(text, converted, static_cast<std::size_t>(size));
    return static_cast<std::size_t>(size);
  }

  void WriteStandardError(const char* data, std::size_t size) override {
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(size), &done, nullptr);
  }
  const char* LineEnd() const override { return "\r\n"; }

  ConsoleFacts DescribeConsole() override {
    ConsoleFacts console;
    DWORD processes[2];
    console.processes = GetConsoleProcessList(processes, static_cast<DWORD>(std::size(processes)));
    const HWND window = GetConsoleWindow();
    if (window != nullptr) {
      console.window =
          IsWindowShown(window) ? ConsoleFacts::Window::kShown : ConsoleFacts::Window::kHidden;
    }
    console.input_is_console = IsConsole(GetStdHandle(STD_INPUT_HANDLE));
    console.error_is_console = IsConsole(GetStdHandle(STD_ERROR_HANDLE));
    return console;
  }

  void WaitForKey(std::uint32_t milliseconds) override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Keys pressed before the question was asked are no answer to it.
    FlushConsoleInputBuffer(input);
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
      if (WaitForSingleObject(input, static_cast<DWORD>(end - now)) != WAIT_OBJECT_0) return;
      INPUT_RECORD record{};
      DWORD read = 0;
      if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
      // Mouse, focus and size events come through the same input.
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
          !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
        return;
      }
    }
  }
};

class Win32Locale final : public Locale {
 public:
  std::optional<std::string> DateSeparatorSetting() override {
    // The setting holds at most three characters and its NUL.
    wchar_t setting[16];
    const int length = GetLocaleInfoW(GetThreadLocale(), LOCALE_SDATE, setting,
                                      static_cast<int>(std::size(setting)));
    if (length <= 0) return std::nullopt;
    return Utf8({setting, static_cast<std::size_t>(length - 1)});
  }

  std::string CollationKey(std::string_view text) override {
    // Sort keys order exactly as CompareStringW does with the same flags.
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    collated_.resize(text.size());
    const int length = static_cast<int>(PutUtf16(text, collated_.data()));
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, flags, collated_.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::string key(static_cast<std::size_t>(size), '\0');
    // A sort key is bytes, though the call's type says UTF-16.
    LCMapStringW(LOCALE_USER_DEFAULT, flags, collated_.data(), length,
                 reinterpret_cast<LPWSTR>(key.data()), size);
    while (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
  }

  NameCharacter ReadNameCharacter(std::string_view bytes) override {
    return ReadUtf8Character(bytes, false);
  }

 private:
  std::wstring collated_;  // the text of the last collation key, reused for its room
};

class Win32FileSystem final : public FileSystem {
 public:
  SystemResult<std::unique_ptr<FolderListing>> OpenFolder(const std::string& folder,
                                                          std::string_view ending,
                                                          std::string_view also_starting) override {
    // Every name is listed and the ending checked here, so that the same pass also
    // meets the names that start with `also_starting`.
    WIN32_FIND_DATAW first{};
    Search search = OwnSearch(FindFirstFileW(SystemPath(folder + "*").c_str(), &first));
    if (search == nullptr && GetLastError() != ERROR_FILE_NOT_FOUND) return LastFailure();
    std::string lower_ending(ending);
    for (char& c : lower_ending) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return std::unique_ptr<FolderListing>(std::make_unique<Win32FolderListing>(
        std::move(search), first, std::move(lower_ending), std::string(also_starting)));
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
    const Handle old(
        CreateFileW(SystemPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!old.is_open()) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
      return Failure(code);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(old.get(), &information)) return LastFailure();
    // Folders, links and read-only files are refused as a create over them would be. A
    // second link is not: the replace never writes into the old file.
    constexpr DWORD kRefused =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY;
    if ((information.dwFileAttributes & kRefused) != 0) return Failure(ERROR_ACCESS_DENIED);
    // Wine shows a Unix symbolic link as the file it leads to, with no reparse attribute.
    if (const DWORD refusal = RefusalOfLink(old.get(), SystemPath(path)); refusal != 0) {
      return Failure(refusal);
    }
    // ADVAPI32 is loaded only to replace an index or to rewrite one in place.
    const SystemLibrary advapi32(L"advapi32.dll");
    if (const DWORD refusal = RefusalOfOwner(advapi32, old.get()); refusal != 0) {
      return Failure(refusal);
    }
    // The attributes the user sets on the index; a rename keeps the new file's own. The
    // archive attribute marks a file changed since the last backup, as the index is.
    constexpr DWORD kCarried =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = (information.dwFileAttributes & kCarried) | FILE_ATTRIBUTE_ARCHIVE;
    if (!SetFileInformationByHandle(HandleOf(file), FileBasicInfo, &basic, sizeof basic)) {
      return LastFailure();
    }
    if (const DWORD error = CarryDescriptor(advapi32, old.get(), HandleOf(file)); error != 0) {
      return Failure(error);
    }
    return {};
  }

  SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path) override {
    const std::wstring from = SystemPath(temporary);
    const std::wstring to = SystemPath(path);
    // A reader that holds the old index open without sharing its deletion blocks the
    // replace until it closes the file; readers seldom hold it long.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
      const DWORD code = GetLastError();
      if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) ||
          GetTickCount64() - start >= 1000) {
        return Failure(code);
      }
      Sleep(20);
    }
  }

  // The replace waited for the storage (MOVEFILE_WRITE_THROUGH).
  SystemResult<void> SyncReplacement(const std::string&) override { return {}; }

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

const PathSyntax& NativePathSyntax() {
  static constexpr PathSyntax kSyntax{'\\', IsDelimiter, IsSameName};
  return kSyntax;
}

Platform SystemPlatform() {
  static Win32Process process;
  static Win32FileSystem files;
  static Win32Locale locale;
  return {process, files, locale};
}
