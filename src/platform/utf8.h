// Reading UTF-8: names on Windows and under Linux's C and UTF-8 locales are held in it.
#pragma once

#include <string_view>

#include "platform/platform.h"

// The character that starts `bytes` (never empty): the shortest encoding of a code
// point up to U+10FFFF; kNoCharacter with length 1 for a byte that starts none. With
// `surrogates`, the three-byte forms of U+D800-U+DFFF count too: they stand for the
// unpaired UTF-16 units that Windows names may hold.
NameCharacter ReadUtf8Character(std::string_view bytes, bool surrogates);
