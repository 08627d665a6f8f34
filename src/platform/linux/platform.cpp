// The Linux platform: its three parts, and how its paths are written.
#include <string_view>

#include "platform/linux/files.h"
#include "platform/linux/locale.h"
#include "platform/linux/process.h"
#include "platform/path_syntax.h"
#include "platform/platform.h"

namespace {

bool IsSlash(unsigned char byte) { return byte == '/'; }

bool IsSameName(std::string_view a, std::string_view b) { return a == b; }

}  // namespace

const PathSyntax& NativePathSyntax() {
  static constexpr PathSyntax kSyntax{'/', IsSlash, IsSameName};
  return kSyntax;
}

Platform SystemPlatform() {
  return {linux_platform::SystemProcess(), linux_platform::SystemFiles(),
          linux_platform::SystemLocale()};
}
