// Documents listed as a run lists them, against the fake platform: through the entry
// list and the output list to the lines of the index. Shared by the unit tests of the
// rooms a listing passes through.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "entry_list.h"
#include "fake_platform.h"
#include "index_line.h"
#include "index_lines.h"

// A time that documents of the tests share: 5 March 2009, noon.
inline const PackedFileTime kNoon = Packed(2009, 3, 5, 12);

// The lines of an output list.
inline std::vector<std::string> Lines(const OutputList& output) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < output.Count(); ++i) {
    std::string line(output.Length(i), '\0');
    EXPECT_EQ(output.Copy(i, line.data()), line.data() + line.size());
    lines.push_back(line);
  }
  return lines;
}

// The lines of the index of `files`, its dates written with `separator`.
inline std::vector<std::string> Listed(const std::vector<FakeEntry>& files,
                                       std::string_view separator = "/") {
  FakePlatform platform;
  EntryList entries;
  for (const FakeEntry& file : files) entries.AddFile(file.name, file.Instant(), file.time);
  return Lines(OutputList(entries.Order(platform), platform, separator));
}

// The names the index of `files` links to, in order.
inline std::vector<std::string> ListedNames(const std::vector<FakeEntry>& files) {
  std::string page;
  for (const std::string& line : Listed(files)) page += line + "\r\n";
  return ListedNames(page);
}

// `names`, all of one time, in the order the entry list gives them under `locale`.
inline std::vector<std::string> OrderedNames(Locale& locale,
                                             const std::vector<std::string>& names) {
  EntryList entries;
  for (const std::string& name : names) entries.AddFile(name, InstantOf(kNoon), kNoon);
  std::vector<std::string> ordered;
  for (const IndexEntry& entry : entries.Order(locale)) ordered.emplace_back(entry.Name());
  return ordered;
}
