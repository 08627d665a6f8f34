// The path rules: where the index lies beside the program, and the names of the
// temporary files it is written to. Paths are byte strings on Linux and UTF-8 on
// Windows; `syntax` tells the system's delimiters.
#pragma once

#include <string>
#include <string_view>

#include "platform/path_syntax.h"
#include "platform/temporary_tag.h"

// The path up to and including its last folder delimiter; "" when it has none.
std::string ProgramFolder(std::string_view executable_path, const PathSyntax& syntax);

// The program folder as the start of the paths inside it: a separator is appended
// unless it already ends in one (a drive's ":" does not count).
std::string FolderPrefix(std::string_view program_folder, const PathSyntax& syntax);

// The executable path with its extension replaced by ".html": only a dot in the
// last path component counts, and only the last one.
std::string IndexFilePath(std::string_view executable_path, const PathSyntax& syntax);

// The start of the names of the index's temporary files: a dot (hidden), the index's
// name, cut before a character where the whole name would pass 255 bytes, and ".tmp.".
// No such name ends in ".html".
std::string TemporaryNamePrefix(std::string_view index_name);

// True when `name` is a temporary file name that starts with `prefix`: the prefix and
// a tag (see IsTemporaryTag).
bool IsTemporaryName(std::string_view name, std::string_view prefix);

// True when `a` and `b` differ at most in the case of ASCII letters: names that every
// file system ignoring case (FAT, exFAT, NTFS, a casefold folder) takes for one entry.
bool IsSameIgnoringAsciiCase(std::string_view a, std::string_view b);
