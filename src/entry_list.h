// The entry list: the documents found by the scan, their names held in few large
// blocks, put in the index's order once the scan is over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "index_entry.h"
#include "platform/locale.h"

// The documents found by the scan. The index's order: by change instant, then by name
// under the locale's case-insensitive collation, then by the name's bytes, so that names
// differing only in case are both listed; an entry equal to one already present (same
// name, same instant) is listed once.
class EntryList {
 public:
  EntryList() = default;
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;

  // Adds a document whose name holds at most 65535 bytes (a folder entry's name holds
  // at most a few hundred), changed at `instant`, which was `time` on the local clock.
  // Raises EConvertError, leaving the list unchanged, when `time` holds no valid date
  // or time.
  void AddFile(std::string_view name, ChangeInstant instant, PackedFileTime time);
  // Sorts the entries into the index's order, names of one instant by the collation of
  // `locale`, and drops repeated ones; returns them, oldest first. The view is valid
  // until the list changes or ends.
  std::span<const IndexEntry> Order(Locale& locale);

 private:
  std::vector<std::unique_ptr<char[]>> name_chunks_;
  char* chunk_free_ = nullptr;
  std::size_t chunk_room_ = 0;
  std::vector<IndexEntry> entries_;
  // The local time of the document added last and its date.
  PackedFileTime last_time_ = 0;
  CalendarDate last_date_{0};
};
