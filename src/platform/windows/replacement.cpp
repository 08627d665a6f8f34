#include "platform/windows/replacement.h"

#include <vector>

namespace windows_platform {
namespace {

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

}  // namespace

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

SystemResult<void> PrepareReplacement(const std::string& path, HANDLE file) {
  const Handle old(CreateFileW(SystemPath(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING,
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
  if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
    return LastFailure();
  }
  if (const DWORD error = CarryDescriptor(advapi32, old.get(), file); error != 0) {
    return Failure(error);
  }
  return {};
}

SystemResult<void> ReplaceFile(const std::string& temporary, const std::string& path) {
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

SystemResult<void> SyncReplacement(const std::string&) { return {}; }

}  // namespace windows_platform
