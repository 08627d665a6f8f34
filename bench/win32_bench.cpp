// The Windows half of the Wine benchmark (bench/wine-bench runs it and times the
// runs from the host, as Wine reports no processor times of its own):
//
//   bench --make FOLDER N [--same-time]   makes N documents in FOLDER and copies
//                                         the built pageindex in beside them
//   bench --floor FOLDER                  the floor: a plain FindFirstFileW/FindNextFileW
//                                         loop over the documents that converts each
//                                         last-write time to local date fields
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s failed (error %lu)\n", what, GetLastError());
  std::exit(1);
}

// The floor: every document of `folder` found once, its time made local date fields.
int RunFloor(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((folder + L"\\*.html").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) Fail("FindFirstFileW");
  unsigned long long sum = 0;
  do {
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    FileTimeToSystemTime(&found.ftLastWriteTime, &universal);
    SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
    sum += static_cast<unsigned>(local.wYear + local.wMonth + local.wDay + local.wHour + local.wMinute +
                                 local.wSecond);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return sum != 0 ? 0 : 1;
}

// Documents named with letters and digits of varied length, dated 1981-2099 (UTC).
void MakeFolder(const std::wstring& folder, long files, bool same_time) {
  if (!CreateDirectoryW(folder.c_str(), nullptr)) Fail("CreateDirectoryW");
  std::mt19937_64 random(42);
  const wchar_t alphabet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  constexpr ULONGLONG kTicksPerSecond = 10000000;
  constexpr ULONGLONG kEarliest = 119915424000000000ull;  // 1981-01-01
  constexpr ULONGLONG kLatest = 157469183990000000ull;    // 2099-12-31
  constexpr ULONGLONG kShared = 128808020420000000ull;    // 2009-03-05
  for (long i = 0; i < files; ++i) {
    std::wstring name;
    const auto length = 4 + random() % 28;
    for (unsigned long k = 0; k < length; ++k) name += alphabet[random() % (std::size(alphabet) - 1)];
    name += L"-" + std::to_wstring(i) + L".html";
    const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Fail("CreateFileW");
    const ULONGLONG seconds = (kLatest - kEarliest) / kTicksPerSecond;
    const ULONGLONG ticks =
        same_time ? kShared : kEarliest + random() % seconds * kTicksPerSecond;
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
  }
}

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc >= 3 ? argv[1] : "";
  if (command == "--floor" && argc == 3) return RunFloor(Wide(argv[2]));
  if (command == "--make" && (argc == 4 || (argc == 5 && std::string(argv[4]) == "--same-time"))) {
    const std::wstring folder = Wide(argv[2]);
    MakeFolder(folder, std::atol(argv[3]), argc == 5);
    std::wstring built = L"Z:" PAGEINDEX_BINARY;
    std::replace(built.begin(), built.end(), L'/', L'\\');
    if (!CopyFileW(built.c_str(), (folder + L"\\pageindex.exe").c_str(), FALSE)) Fail("CopyFileW");
    return 0;
  }
  std::fprintf(stderr, "usage: bench --make FOLDER N [--same-time] | bench --floor FOLDER\n");
  return 2;
}
