// Any name gives exactly one line of printable ASCII whose link target gives back the
// name's bytes and whose text gives back the characters the platform reads in it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "entry_list.h"
#include "fake_platform.h"
#include "index_line.h"
#include "index_lines.h"

namespace {

// The characters that `locale` reads in `name`, in UTF-8; a byte that starts none is U+FFFD.
std::string CharactersRead(std::string_view name, Locale& locale) {
  std::string characters;
  for (std::size_t i = 0; i < name.size();) {
    const NameCharacter character = locale.ReadNameCharacter(name.substr(i));
    Check(character.length >= 1 && character.length <= name.size() - i);
    AppendUtf8(characters, character.code_point == kNoCharacter ? U'\uFFFD' : character.code_point);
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
  EntryList entries;
  entries.AddFile(name, Utc(2009, 3, 5, 7, 4, 2), Packed(2009, 3, 5, 7, 4, 2));
  const OutputList output(entries.Order(platform), platform, "/");
  Check(output.Count() == 1);
  std::string line(output.Length(0), '\0');
  Check(output.Copy(0, line.data()) == line.data() + line.size());

  // Printable ASCII, markup characters only as references, and the link as a browser reads it.
  const auto read = ReadIndexLine(line);
  Check(read.has_value());
  Check(line.starts_with("05/03/2009 <a href=\"") && read->date == "05/03/2009");
  // Nothing in the address that a browser drops or takes for more than a file name.
  Check(read->address.find_first_of("#?:\\|") == std::string::npos &&
        !read->address.starts_with(' '));
  Check(read->name == name);
  Check(read->text == CharactersRead(name, platform));
  return 0;
}
