// The order of documents of one time: by the collation keys of their names, then
// by the names' bytes. Memory stays near the names' size whatever the keys' length.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "index_entry.h"

// The collation key of a name (see Locale::CollationKey).
using CollationKeyOf = std::function<std::string(std::string_view name)>;

// Orders `run` by the collation keys of its names, then by the names' bytes. Holds one
// whole key and a few bytes of every other; ties among those bytes are ordered again,
// by whole keys when they take little room.
void OrderSameTime(std::span<IndexEntry> run, const CollationKeyOf& key_of);
