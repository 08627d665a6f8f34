#include "platform/date_format.h"

#include <cstring>

namespace {

// The end of the conversion that starts at `percent` (flags, width and an E or O
// modifier included), or null when there is none.
const char* SkipConversion(const char* percent) {
  if (percent == nullptr) return nullptr;
  const char* p = percent + 1;
  while (*p == '_' || *p == '-' || *p == '0' || *p == '^' || *p == '#') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == 'E' || *p == 'O') ++p;
  return *p == '\0' ? nullptr : p + 1;
}

}  // namespace

std::optional<std::string> DateSeparatorOfFormat(const char* format) {
  if (format == nullptr) return std::nullopt;
  const char* first_end = SkipConversion(std::strchr(format, '%'));
  if (first_end == nullptr) return std::nullopt;
  const char* second = std::strchr(first_end, '%');
  if (second == nullptr || second[1] == '\0') return std::nullopt;
  return std::string(first_end, second);
}
