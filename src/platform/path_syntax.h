// How paths are written on the system the program runs on.
#pragma once

#include <cstddef>
#include <string_view>

// How paths are written on this system: the folder separator, which bytes end a
// folder name, and when two names name the same entry. Paths are byte strings on
// Linux and UTF-8 on Windows, so a delimiter byte is never part of another character.
struct PathSyntax {
  char separator;
  bool (*is_delimiter)(unsigned char byte);
  // True when the two names of one folder name the same entry: byte for byte on
  // Linux, without regard to case on Windows.
  bool (*is_same_name)(std::string_view a, std::string_view b);

  // Position of the last byte of `path` that `wanted` accepts, never a NUL; npos when
  // there is none.
  template <class Wanted>
  std::size_t FindLast(std::string_view path, Wanted wanted) const {
    for (std::size_t i = path.size(); i-- > 0;) {
      const auto byte = static_cast<unsigned char>(path[i]);
      if (byte != 0 && wanted(byte)) return i;
    }
    return std::string_view::npos;
  }
};

// The path syntax of the system the program was built for.
const PathSyntax& NativePathSyntax();
