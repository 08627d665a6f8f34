/*
 * Makes tags from random bytes and checks text against them, through the one 36-character alphabet
 * both share.
 */
#include "platform/temporary_tag.h"

#include <algorithm>

namespace {

constexpr std::string_view kTagCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";

}  // namespace

std::string MakeTemporaryTag(const TagBytes& random) {
  std::string tag;
  // Byte 200 gives index 200 % 36 = 20, 'k'.
  for (const unsigned char byte : random) tag += kTagCharacters[byte % kTagCharacters.size()];
  return tag;
}

bool IsTemporaryTag(std::string_view text) {
  return text.size() == kTemporaryTagLength && std::all_of(text.begin(), text.end(), [](char c) {
           return kTagCharacters.find(c) != std::string_view::npos;
         });
}
