// The floor of the Windows benchmark (bench/wine-bench runs it beside pageindex):
// a plain FindFirstFileW/FindNextFileW loop over the documents of a folder that
// converts each last-write time to local date fields, which no indexer can beat.
//
//   bench FOLDER
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    sum += static_cast<unsigned>(local.wYear + local.wMonth + local.wDay + local.wHour +
                                 local.wMinute + local.wSecond);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return sum != 0 ? 0 : 1;
}

std::wstring Wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench FOLDER\n");
    return 2;
  }
  // bench/wine-bench names a folder under /tmp, through Wine's drive Z:, in ASCII.
  return RunFloor(Wide(argv[1]));
}
