// One document of the index, as the entry list holds it and the orders sort it.
#pragma once

#include <cstdint>
#include <string_view>

#include "change_instant.h"
#include "date_text.h"

// One document of the index: its name, the instant of its last change, which orders
// it, and the local date its line shows. The name's bytes belong to the entry list;
// `plain` tells that the name is printable ASCII that its line holds unchanged.
struct IndexEntry {
  const char* name;
  ChangeInstant instant;
  CalendarDate date;
  std::uint16_t name_length;
  bool plain;
  // The document's name, as the folder listing gave it.
  std::string_view Name() const { return {name, name_length}; }
};
