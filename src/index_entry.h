// One document of the index, as the entry list holds it and the orders sort it.
#pragma once

#include <cstdint>
#include <string_view>

#include "date_text.h"

// One document of the index: its name and the sort key of its last-write time.
// The name's bytes belong to the entry list; `plain` tells that the name is printable
// ASCII that its line holds unchanged.
struct IndexEntry {
  const char* name;
  SortKey key;
  std::uint16_t name_length;
  bool plain;
  // The document's name, as the folder listing gave it.
  std::string_view Name() const { return {name, name_length}; }
};
