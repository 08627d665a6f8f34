// The date format of a POSIX locale (nl_langinfo(D_FMT)), as strftime takes it, read
// for the date separator it writes.
#pragma once

#include <optional>
#include <string>

// The literal text between the first two conversions of `format`, as "." in
// "%d.%m.%Y"; nothing when `format` is null or has no two conversions.
std::optional<std::string> DateSeparatorOfFormat(const char* format);
