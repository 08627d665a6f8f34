// The user's locale as the program uses it: how names are read and ordered, and how
// dates are written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A character read from the front of a name: its code point and its length in bytes.
struct NameCharacter {
  char32_t code_point;
  std::size_t length;
};

// The code point given for a byte that starts no character of the names' character set.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The locale in force for the run (see Process::StartUp).
class Locale {
 public:
  virtual ~Locale() = default;

  // The locale's date separator setting in the names' character set, or nothing when
  // it cannot be read.
  virtual std::optional<std::string> DateSeparatorSetting() = 0;
  // A key for `text` under the locale's case-insensitive collation: keys compare
  // bytewise as the locale's sort transform of the case-folded texts (wcsxfrm,
  // LCMapStringW) orders them, one consistent order even where the locale's direct
  // comparison is not; texts that differ only in case get equal keys. A text the system
  // makes no key of (Windows) gets an empty key, which sorts before every other key.
  // Raises std::bad_alloc when memory runs out.
  virtual std::string CollationKey(std::string_view text) = 0;
  // Reads the character that starts `bytes` (never empty) in the character set that
  // folder entry names are written in; kNoCharacter with length 1 when the first byte
  // starts none. Every such set keeps a byte below 0x80 that starts a character as
  // that ASCII character.
  virtual NameCharacter ReadNameCharacter(std::string_view bytes) = 0;
};
