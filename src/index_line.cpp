/*
 * Builds each index line from the display date, link opening, target, middle, text and close.
 * Every length function mirrors a write function piece by piece, so the writer can size its whole
 * image before copying. OutputList serves the entries in reverse, newest first.
 */
#include "index_line.h"

#include <cstring>

#include "date_text.h"
#include "link_markup.h"

namespace {

constexpr std::string_view kLinkOpening = " <a href=\"";
constexpr std::string_view kLinkMiddle = "\">";
constexpr std::string_view kLinkClose = "</a><br>";

char* Put(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Everything of an entry's line after the link opening: target, middle, text, close.
std::size_t RestOfLineLength(const IndexEntry& entry, Locale& locale) {
  const std::string_view name = entry.Name();
  // A plain name appears unchanged as both target and text, so it counts twice. For example,
  // "a.html" gives 12 bytes, and with the 2-byte middle and 8-byte close the rest comes to 22.
  const std::size_t escaped =
      entry.plain ? 2 * name.size() : LinkTargetLength(name) + LinkTextLength(name, locale);
  return escaped + kLinkMiddle.size() + kLinkClose.size();
}

// This must write exactly RestOfLineLength bytes, since the writer's image is sized from that
// count. A change to one of the two needs the same change in the other.
char* WriteRestOfLine(const IndexEntry& entry, Locale& locale, char* out) {
  const std::string_view name = entry.Name();
  out = entry.plain ? Put(name, out) : WriteLinkTarget(name, out);
  out = Put(kLinkMiddle, out);
  out = entry.plain ? Put(name, out) : WriteLinkText(name, locale, out);
  return Put(kLinkClose, out);
}

char* WriteDisplayDate(const CalendarDate& calendar_date, std::string_view separator, char* out) {
  const DisplayDate date = RenderDisplayDate(calendar_date, separator);
  return Put({date.text.data(), date.length}, out);
}

}  // namespace

std::size_t IndexEntryLength(const IndexEntry& entry, std::string_view date_separator,
                             Locale& locale) {
  // For example, the separator "/" gives a 10-byte date. The 10-byte link opening follows it, then
  // the rest of the line.
  return DisplayDateLength(date_separator.size()) + kLinkOpening.size() +
         RestOfLineLength(entry, locale);
}

char* WriteIndexEntry(const IndexEntry& entry, std::string_view date_separator, Locale& locale,
                      char* out) {
  out = WriteDisplayDate(entry.date, date_separator, out);
  out = Put(kLinkOpening, out);
  return WriteRestOfLine(entry, locale, out);
}

OutputList::OutputList(std::span<const IndexEntry> entries, Locale& locale,
                       std::string_view date_separator)
    : locale_(locale), date_separator_(date_separator), entries_(entries) {}

// At maps index 0 to the last entry. With three entries, index 0 reads entries_[2], the newest.
std::size_t OutputList::Length(std::size_t index) const {
  return IndexEntryLength(At(index), date_separator_, locale_);
}

char* OutputList::Copy(std::size_t index, char* out) const {
  return WriteIndexEntry(At(index), date_separator_, locale_, out);
}
