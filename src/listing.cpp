#include "listing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "folder_scan.h"

namespace {

constexpr std::string_view kLinkOpening = " <a href=\"";
constexpr std::string_view kLinkMiddle = "\">";
constexpr std::string_view kLinkClose = "</a><br>";

// A name's bytes pass into the page unchanged unless they could end the attribute,
// open markup, split the line, or make the link point elsewhere.
constexpr std::string_view CharacterReference(unsigned char byte) {
  switch (byte) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

constexpr bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

constexpr bool IsPercentEncoded(unsigned char byte) {
  return IsControl(byte) || byte == '%' || byte == '#' || byte == '?' || byte == ':' ||
         byte == '\\';
}

struct EscapeTables {
  std::array<std::uint8_t, 256> target{};
  std::array<std::uint8_t, 256> text{};
  std::array<bool, 256> plain{};  // written unchanged in target and text alike
};

constexpr EscapeTables MakeEscapeTables() {
  EscapeTables tables;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    const std::size_t reference = CharacterReference(b).size();
    tables.target[byte] =
        static_cast<std::uint8_t>(IsPercentEncoded(b) ? 3 : reference ? reference : 1);
    const std::size_t numeric = byte < 10 ? 4 : byte < 100 ? 5 : 6;
    tables.text[byte] = static_cast<std::uint8_t>(
        b != 0 && IsControl(b) ? numeric : reference ? reference : 1);
    tables.plain[byte] = tables.target[byte] == 1 && tables.text[byte] == 1;
  }
  return tables;
}

constexpr EscapeTables kEscape = MakeEscapeTables();

std::size_t EscapedLength(std::string_view name, const std::array<std::uint8_t, 256>& table) {
  std::size_t length = 0;
  for (char c : name) length += table[static_cast<unsigned char>(c)];
  return length;
}

char* Put(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* WriteTarget(std::string_view name, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (kEscape.target[byte] == 1) {
      *out++ = c;
    } else if (IsPercentEncoded(byte)) {
      *out++ = '%';
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 15];
    } else {
      out = Put(CharacterReference(byte), out);
    }
  }
  return out;
}

char* WriteText(std::string_view name, char* out) {
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (kEscape.text[byte] == 1) {
      *out++ = c;
    } else if (IsControl(byte)) {
      *out++ = '&';
      *out++ = '#';
      if (byte >= 100) *out++ = static_cast<char>('0' + byte / 100);
      if (byte >= 10) *out++ = static_cast<char>('0' + byte / 10 % 10);
      *out++ = static_cast<char>('0' + byte % 10);
      *out++ = ';';
    } else {
      out = Put(CharacterReference(byte), out);
    }
  }
  return out;
}

bool IsPlain(std::string_view name) {
  for (char c : name) {
    if (!kEscape.plain[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Everything of an entry's line after the link opening: target, middle, text, close.
std::size_t RestOfLineLength(const IndexEntry& entry) {
  const std::string_view name = entry.Name();
  const std::size_t escaped = entry.plain ? 2 * name.size()
                                          : EscapedLength(name, kEscape.target) +
                                                EscapedLength(name, kEscape.text);
  return escaped + kLinkMiddle.size() + kLinkClose.size();
}

char* WriteRestOfLine(const IndexEntry& entry, char* out) {
  const std::string_view name = entry.Name();
  out = entry.plain ? Put(name, out) : WriteTarget(name, out);
  out = Put(kLinkMiddle, out);
  out = entry.plain ? Put(name, out) : WriteText(name, out);
  return Put(kLinkClose, out);
}

constexpr std::size_t kNameChunkSize = 256 * 1024;

// Most collation keys of one time part within a few bytes of where they leave the
// first key, so only that key is held whole, and of every other key a few bytes
// from that point; the whole keys of a remaining tie are held at once only while
// they take little room.
constexpr std::size_t kCollationWindowSize = 24;
constexpr std::size_t kWholeKeysLimit = 4 << 20;

// Where an entry's collation key stands against its group's reference key.
struct CollationWindow {
  std::uint32_t shared;  // the length of the prefix the key shares with the reference
  bool below;            // the key is less than the reference
  bool complete;         // the key ends within `bytes`
  std::uint8_t length;
  std::array<char, kCollationWindowSize> bytes;  // the key's bytes from `shared` on

  std::strong_ordering operator<=>(const CollationWindow& other) const {
    // A key that leaves the reference sooner than another lies on the side it left
    // to, while the other still runs with the reference there.
    if (shared != other.shared) {
      return shared < other.shared ? (below ? std::strong_ordering::less : std::strong_ordering::greater)
                                   : (other.below ? std::strong_ordering::greater
                                                  : std::strong_ordering::less);
    }
    // Keys mostly differ in their first bytes, which a plain loop finds sooner than
    // a call does.
    const std::size_t common = std::min(length, other.length);
    for (std::size_t i = 0; i < common; ++i) {
      if (bytes[i] != other.bytes[i]) {
        return static_cast<unsigned char>(bytes[i]) <=> static_cast<unsigned char>(other.bytes[i]);
      }
    }
    if (length != other.length) return length <=> other.length;
    // A whole key is less than a longer key that starts with the same bytes.
    return !complete <=> !other.complete;
  }
};

// The window of `key` against `reference`; the two share at least their first `known`
// bytes, which are not compared again.
CollationWindow MakeWindow(std::string_view key, std::string_view reference, std::size_t known) {
  const std::size_t limit = std::min(key.size(), reference.size());
  const std::size_t shared =
      known >= limit ? limit
                     : static_cast<std::size_t>(
                           std::mismatch(key.begin() + known, key.begin() + limit, reference.begin() + known)
                               .first -
                           key.begin());
  CollationWindow window{};
  window.shared = static_cast<std::uint32_t>(shared);
  window.below = shared == key.size() ? shared < reference.size()
                                      : shared < reference.size() &&
                                            static_cast<unsigned char>(key[shared]) <
                                                static_cast<unsigned char>(reference[shared]);
  window.length = static_cast<std::uint8_t>(std::min(key.size() - shared, kCollationWindowSize));
  window.complete = key.size() - shared <= kCollationWindowSize;
  std::memcpy(window.bytes.data(), key.data() + shared, window.length);
  return window;
}

// An entry of one time being ordered, with the window of its collation key.
struct Collated {
  CollationWindow window;
  IndexEntry entry;
};

// Orders a tie by the whole collation keys of its entries, then by their names, if
// those keys fit in kWholeKeysLimit bytes; false, with the tie unchanged, if not.
bool OrderByWholeKeys(Platform& platform, std::span<Collated> tie) {
  struct Keyed {
    std::size_t start;
    std::size_t length;
    IndexEntry entry;
  };
  std::string keys;
  std::vector<Keyed> keyed;
  keyed.reserve(tie.size());
  for (const Collated& item : tie) {
    const std::string key = platform.CollationKey(item.entry.Name());
    if (keys.size() + key.size() > kWholeKeysLimit) return false;
    keyed.push_back({keys.size(), key.size(), item.entry});
    keys += key;
  }
  const auto key_of = [&](const Keyed& k) { return std::string_view(keys).substr(k.start, k.length); };
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const auto by_key = key_of(a) <=> key_of(b);
    return by_key != 0 ? by_key < 0 : a.entry.Name() < b.entry.Name();
  });
  for (std::size_t i = 0; i < tie.size(); ++i) tie[i].entry = keyed[i].entry;
  return true;
}

// Orders entries of one time whose collation keys all start with the same `known`
// bytes: by key, then by the name's bytes.
void OrderByCollation(Platform& platform, std::span<Collated> group, std::size_t known) {
  const std::string reference = platform.CollationKey(group.front().entry.Name());
  group.front().window = MakeWindow(reference, reference, known);
  for (Collated& item : group.subspan(1)) {
    item.window = MakeWindow(platform.CollationKey(item.entry.Name()), reference, known);
  }
  const auto order = [](const Collated& a, const Collated& b) {
    const auto by_window = a.window <=> b.window;
    return by_window != 0 ? by_window < 0 : a.entry.Name() < b.entry.Name();
  };
  std::sort(group.begin(), group.end(), order);

  // Keys that agree on all bytes kept of them and go on are ordered again: by their
  // whole keys when those take little room, else by the bytes that follow.
  for (auto tie = group.begin(); tie != group.end();) {
    const auto end = std::find_if(tie + 1, group.end(),
                                  [&](const Collated& c) { return (c.window <=> tie->window) != 0; });
    if (end - tie > 1 && !tie->window.complete && !OrderByWholeKeys(platform, {tie, end})) {
      OrderByCollation(platform, {tie, end}, tie->window.shared + kCollationWindowSize);
    }
    tie = end;
  }
}

}  // namespace

std::string LinkTarget(std::string_view name) {
  std::string target(EscapedLength(name, kEscape.target), '\0');
  WriteTarget(name, target.data());
  return target;
}

std::string LinkText(std::string_view name) {
  std::string text(EscapedLength(name, kEscape.text), '\0');
  WriteText(name, text.data());
  return text;
}

std::size_t IndexEntryLength(const IndexEntry& entry, char date_separator) {
  const std::size_t date_length = date_separator == '\0' ? 8 : 10;
  return date_length + kLinkOpening.size() + RestOfLineLength(entry);
}

char* WriteIndexEntry(const IndexEntry& entry, char date_separator, char* out) {
  const DisplayDate date = RenderDisplayDate(entry.key, date_separator);
  out = Put({date.text.data(), date.length}, out);
  out = Put(kLinkOpening, out);
  return WriteRestOfLine(entry, out);
}

EntryList::EntryList(Platform& platform) : platform_(platform) {}

void EntryList::AddFile(std::string_view name, PackedFileTime time) {
  const SortKey key = RenderSortKey(ToDateTimeValue(time));
  if (chunk_free_ == nullptr || name.size() > chunk_room_) {
    const std::size_t size = std::max(kNameChunkSize, name.size());
    name_chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    chunk_free_ = name_chunks_.back().get();
    chunk_room_ = size;
  }
  std::memcpy(chunk_free_, name.data(), name.size());
  entries_.push_back({chunk_free_, key, static_cast<std::uint16_t>(name.size()), IsPlain(name)});
  chunk_free_ += name.size();
  chunk_room_ -= name.size();
}

std::span<const IndexEntry> EntryList::Ordered() {
  const auto by_key = [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; };
  if (!std::is_sorted(entries_.begin(), entries_.end(), by_key)) {
    std::sort(entries_.begin(), entries_.end(), by_key);
  }
  for (auto run = entries_.begin(); run != entries_.end();) {
    auto end = std::find_if(run, entries_.end(),
                            [&](const IndexEntry& e) { return e.key != run->key; });
    if (end - run > 1) OrderSameTime({run, end});
    run = end;
  }
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const IndexEntry& a, const IndexEntry& b) {
                               return a.key == b.key && a.Name() == b.Name();
                             }),
                 entries_.end());
  return entries_;
}

void EntryList::OrderSameTime(std::span<IndexEntry> run) {
  // Entries of one time share the sort key, the display date and the link opening,
  // and the rest of their lines comes down to their names: the names' collation
  // decides, then their bytes, so that names differing only in case keep an order.
  std::vector<Collated> collated(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) collated[i].entry = run[i];
  OrderByCollation(platform_, collated, 0);
  for (std::size_t i = 0; i < run.size(); ++i) run[i] = collated[i].entry;
}

std::size_t OutputList::Length(std::size_t index) const {
  return IndexEntryLength(At(index), date_separator_);
}

char* OutputList::Copy(std::size_t index, char* out) const {
  return WriteIndexEntry(At(index), date_separator_, out);
}
