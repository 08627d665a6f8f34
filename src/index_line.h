// One line of the index: a document's display date and its link, and the output
// list that hands the lines to the index file writer, newest first.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "index_entry.h"
#include "index_writer.h"
#include "platform/locale.h"

// The length of an entry's line: display date with `date_separator` (as
// ReadDateSeparator gives it), " <a href=\"", target, "\">", text, "</a><br>".
std::size_t IndexEntryLength(const IndexEntry& entry, std::string_view date_separator,
                             Locale& locale);
// Writes an entry's line to `out` (IndexEntryLength bytes); returns the end.
char* WriteIndexEntry(const IndexEntry& entry, std::string_view date_separator, Locale& locale,
                      char* out);

// The lines of the index file: the entries of an entry list, newest first.
class OutputList final : public IndexLines {
 public:
  // The lines of `entries` (in the index's order, oldest first), from the last to the
  // first; their dates use `date_separator` (as ReadDateSeparator gives it) and their
  // names are read in the character set of `locale`. The lines refer to the entries
  // and the separator, which must outlive them unchanged.
  OutputList(std::span<const IndexEntry> entries, Locale& locale, std::string_view date_separator);

  std::size_t Count() const override { return entries_.size(); }
  std::size_t Length(std::size_t index) const override;
  char* Copy(std::size_t index, char* out) const override;

 private:
  const IndexEntry& At(std::size_t index) const { return entries_[entries_.size() - 1 - index]; }

  Locale& locale_;
  std::string_view date_separator_;
  std::span<const IndexEntry> entries_;
};
