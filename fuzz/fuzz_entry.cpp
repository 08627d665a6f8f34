// Any name gives exactly one line of printable ASCII whose link target gives back the
// name's bytes and whose text gives back the characters the platform reads in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "fake_platform.h"
#include "entry_list.h"
#include "index_line.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the character references the listing writes.
std::u32string HtmlUnescape(std::string_view text) {
  std::u32string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      plain += static_cast<char32_t>(text[i]);
      continue;
    }
    const std::size_t end = text.find(';', i);
    Check(end != std::string_view::npos);
    const std::string_view name = text.substr(i + 1, end - i - 1);
    if (name == "amp") plain += U'&';
    else if (name == "lt") plain += U'<';
    else if (name == "gt") plain += U'>';
    else if (name == "quot") plain += U'"';
    else if (name.size() > 1 && name[0] == '#') plain += static_cast<char32_t>(std::strtoul(std::string(name.substr(1)).c_str(), nullptr, 10));
    else std::abort();
    i = end;
  }
  return plain;
}

std::string PercentDecode(std::u32string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    Check(text[i] < 0x80);
    if (text[i] != U'%') {
      plain += static_cast<char>(text[i]);
      continue;
    }
    Check(i + 2 < text.size());
    const int high = HexValue(static_cast<char>(text[i + 1]));
    const int low = HexValue(static_cast<char>(text[i + 2]));
    Check(high >= 0 && low >= 0);
    plain += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return plain;
}

// The characters that `platform` reads in `name`; a byte that starts none is U+FFFD.
std::u32string CharactersRead(std::string_view name, Platform& platform) {
  std::u32string characters;
  for (std::size_t i = 0; i < name.size();) {
    const NameCharacter character = platform.ReadNameCharacter(name.substr(i));
    Check(character.length >= 1 && character.length <= name.size() - i);
    characters += character.code_point == kNoCharacter ? U'\uFFFD' : character.code_point;
    i += character.length;
  }
  return characters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  // A folder entry's name holds no NUL and no "/", and at most 255 bytes.
  if (size == 0 || size > 255 || name.find('\0') != std::string_view::npos ||
      name.find('/') != std::string_view::npos) {
    return 0;
  }
  FakePlatform platform;
  EntryList entries(platform);
  entries.AddFile(name, Packed(2009, 3, 5, 7, 4, 2));
  OutputList output(platform, '/');
  output.FillFrom(entries);
  Check(output.Count() == 1);
  std::string line(output.Length(0), '\0');
  Check(output.Copy(0, line.data()) == line.data() + line.size());

  for (char c : line) Check(c >= 0x20 && c < 0x7F);
  const std::string_view opening = "05/03/2009 <a href=\"";
  const std::string_view close = "</a><br>";
  Check(line.starts_with(opening) && line.ends_with(close));
  const std::string_view link(line.data() + opening.size(), line.size() - opening.size() - close.size());
  const std::size_t middle = link.find("\">");
  Check(middle != std::string_view::npos);
  const std::string_view target = link.substr(0, middle);
  const std::string_view text = link.substr(middle + 2);
  Check(target.find_first_of("<>\"'") == std::string_view::npos);
  Check(text.find_first_of("<>\"'") == std::string_view::npos);
  // Nothing in the address that a browser drops or takes for more than a file name.
  const std::u32string address = HtmlUnescape(target);
  Check(address.find_first_of(U"#?:\\|") == std::u32string::npos && !address.starts_with(U' '));
  Check(PercentDecode(address) == name);
  Check(HtmlUnescape(text) == CharactersRead(name, platform));
  return 0;
}
