// Path syntaxes for tests of the path rules: Linux's and Windows'.
#pragma once

#include "platform/platform.h"

inline const PathSyntax kSlashSyntax{'/', [](unsigned char b) { return b == '/'; }};

inline const PathSyntax kBackslashSyntax{'\\', [](unsigned char b) { return b == '\\' || b == ':'; }};
