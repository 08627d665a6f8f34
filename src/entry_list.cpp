#include "entry_list.h"

#include <algorithm>
#include <cstring>

#include "link_markup.h"
#include "same_time_order.h"

namespace {

constexpr std::size_t kNameChunkSize = 256 * 1024;

// A folder of a million documents holds a million entries, which the sort moves about.
static_assert(sizeof(IndexEntry) <= 24, "an index entry must stay small");

}  // namespace

void EntryList::AddFile(std::string_view name, ChangeInstant instant, PackedFileTime time) {
  // Documents often share their time (an unpacked archive, a generated site). A time of
  // 0, where the list starts, is no date: it is converted every time, and so reported.
  if (time != last_time_ || time == 0) {
    last_date_ = RenderCalendarDate(ToDateTimeValue(time));
    last_time_ = time;
  }
  const CalendarDate date = last_date_;
  if (chunk_free_ == nullptr || name.size() > chunk_room_) {
    const std::size_t size = std::max(kNameChunkSize, name.size());
    name_chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    chunk_free_ = name_chunks_.back().get();
    chunk_room_ = size;
  }
  std::memcpy(chunk_free_, name.data(), name.size());
  entries_.push_back(
      {chunk_free_, instant, date, static_cast<std::uint16_t>(name.size()), IsPlainName(name)});
  chunk_free_ += name.size();
  chunk_room_ -= name.size();
}

std::span<const IndexEntry> EntryList::Order(Locale& locale) {
  // The instant, not the local time, which repeats for an hour when the clocks go back.
  const auto by_instant = [](const IndexEntry& a, const IndexEntry& b) {
    return a.instant < b.instant;
  };
  if (!std::is_sorted(entries_.begin(), entries_.end(), by_instant)) {
    std::sort(entries_.begin(), entries_.end(), by_instant);
  }
  // Entries of one instant share the display date and the link opening, and the rest
  // of their lines comes down to their names.
  const CollationKeyOf key_of = [&locale](std::string_view name) {
    return locale.CollationKey(name);
  };
  for (auto run = entries_.begin(); run != entries_.end();) {
    auto end = std::find_if(run, entries_.end(),
                            [&](const IndexEntry& e) { return e.instant != run->instant; });
    if (end - run > 1) OrderSameTime({run, end}, key_of);
    run = end;
  }
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const IndexEntry& a, const IndexEntry& b) {
                               return a.instant == b.instant && a.Name() == b.Name();
                             }),
                 entries_.end());
  return entries_;
}
