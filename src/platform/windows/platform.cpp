// The Windows platform: its three parts, and how its paths are written.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/path_syntax.h"
#include "platform/platform.h"
#include "platform/windows/files.h"
#include "platform/windows/locale.h"
#include "platform/windows/process.h"
#include "platform/windows/shared.h"

namespace {

// Names compare as the file system compares them: without regard to case, by the
// system's own upper-case table.
bool IsSameName(std::string_view a, std::string_view b) {
  // Equal byte lengths: while both names stay ASCII, only A–Z are folded, so "Index.TXT" matches
  // "index.txt"; the first non-ASCII byte ends the loop and leaves the choice to the wide compare.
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
    // ASCII folding keeps the length, so two ASCII names of different lengths never match;
    // non-ASCII names may still match across byte lengths.
    return false;
  }
  const std::wstring wide_a = windows_platform::Utf16(a);
  const std::wstring wide_b = windows_platform::Utf16(b);
  // The TRUE flag makes the ordinal compare ignore case through the system's upper-case table.
  return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

const PathSyntax& NativePathSyntax() {
  // Backslash is the separator written into paths.
  static constexpr PathSyntax kSyntax{'\\', windows_platform::IsDelimiter, IsSameName};
  return kSyntax;
}

Platform SystemPlatform() {
  // Each part is a function-local static made on its first call, so every call hands back the same
  // three objects.
  return {windows_platform::SystemProcess(), windows_platform::SystemFiles(),
          windows_platform::SystemLocale()};
}
