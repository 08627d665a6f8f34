// The tag that ends the name of a temporary file: random characters of [0-9a-z], so
// that runs writing at the same time pick different names.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The number of characters of a tag.
inline constexpr std::size_t kTemporaryTagLength = 12;

// Random bytes, one for each character of a tag.
using TagBytes = std::array<unsigned char, kTemporaryTagLength>;

// The tag made from `random`: each byte gives one character of [0-9a-z].
std::string MakeTemporaryTag(const TagBytes& random);

// True when `text` is a tag that MakeTemporaryTag can make.
bool IsTemporaryTag(std::string_view text);
