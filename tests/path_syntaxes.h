// Path syntaxes for tests of the path rules: Linux's and Windows'. Only the rules of
// paths are tested with them, so both compare names byte for byte.
#pragma once

#include <string_view>

#include "platform/platform.h"

inline bool SameBytes(std::string_view a, std::string_view b) { return a == b; }

inline const PathSyntax kSlashSyntax{'/', [](unsigned char b) { return b == '/'; }, SameBytes};

inline const PathSyntax kBackslashSyntax{
    '\\', [](unsigned char b) { return b == '\\' || b == ':'; }, SameBytes};
