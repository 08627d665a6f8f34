#include "listing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "folder_scan.h"

namespace {

constexpr std::string_view kLinkOpening = " <a href=\"";
constexpr std::string_view kLinkMiddle = "\">";
constexpr std::string_view kLinkClose = "</a><br>";

// Markup characters as character references, so that no name can end the attribute
// or open markup.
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

// Bytes that would split the line, leave ASCII, or make the link point elsewhere: a
// scheme, a fragment, a query, a Windows drive ("a|"), an escape of its own.
constexpr bool IsPercentEncoded(unsigned char byte) {
  return IsControl(byte) || byte >= 0x80 || byte == '%' || byte == '#' || byte == '?' ||
         byte == ':' || byte == '\\' || byte == '|';
}

constexpr std::size_t DecimalDigits(std::uint32_t value) {
  std::size_t digits = 1;
  while (value >= 10) value /= 10, ++digits;
  return digits;
}

constexpr std::size_t NumericReferenceLength(char32_t code_point) {
  return 3 + DecimalDigits(code_point);
}

struct EscapeTables {
  std::array<std::uint8_t, 256> target{};  // per byte
  std::array<std::uint8_t, 128> text{};    // per ASCII character
  std::array<bool, 256> plain{};           // written unchanged in target and text alike
};

constexpr EscapeTables MakeEscapeTables() {
  EscapeTables tables;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    const std::size_t reference = CharacterReference(b).size();
    tables.target[byte] =
        static_cast<std::uint8_t>(IsPercentEncoded(b) ? 3 : reference ? reference : 1);
    if (byte < 128) {
      tables.text[byte] = static_cast<std::uint8_t>(
          IsControl(b) ? NumericReferenceLength(byte) : reference ? reference : 1);
      tables.plain[byte] = tables.target[byte] == 1 && tables.text[byte] == 1;
    }
  }
  return tables;
}

constexpr EscapeTables kEscape = MakeEscapeTables();

constexpr char32_t kReplacementCharacter = 0xFFFD;

char* Put(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Browsers drop the spaces that start a link target, so those spaces are encoded.
std::size_t LeadingSpaces(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  return first == std::string_view::npos ? name.size() : first;
}

std::size_t TargetLength(std::string_view name) {
  std::size_t length = 2 * LeadingSpaces(name);
  for (char c : name) length += kEscape.target[static_cast<unsigned char>(c)];
  return length;
}

char* WriteTarget(std::string_view name, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t spaces = LeadingSpaces(name);
  for (std::size_t i = 0; i < spaces; ++i) out = Put("%20", out);
  for (char c : name.substr(spaces)) {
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

// Calls `visit` with the code point of each character of `name`; a byte that starts
// no character counts as U+FFFD. ASCII is read here, so that the names' character set
// is consulted only from the first byte beyond it.
template <class Visit>
void ForEachCharacter(std::string_view name, Platform& platform, Visit visit) {
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      visit(char32_t{byte});
      ++i;
      continue;
    }
    const NameCharacter character = platform.ReadNameCharacter(name.substr(i));
    visit(character.code_point == kNoCharacter ? kReplacementCharacter : character.code_point);
    i += std::max<std::size_t>(character.length, 1);
  }
}

std::size_t CharacterLength(char32_t code_point) {
  return code_point < 0x80 ? kEscape.text[code_point] : NumericReferenceLength(code_point);
}

char* WriteCharacter(char32_t code_point, char* out) {
  if (code_point < 0x80 && kEscape.text[code_point] == 1) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x80 && !IsControl(static_cast<unsigned char>(code_point))) {
    out = Put(CharacterReference(static_cast<unsigned char>(code_point)), out);
  } else {
    *out++ = '&';
    *out++ = '#';
    const std::size_t digits = DecimalDigits(code_point);
    for (std::size_t i = digits; i > 0; --i, code_point /= 10) {
      out[i - 1] = static_cast<char>('0' + code_point % 10);
    }
    out += digits;
    *out++ = ';';
  }
  return out;
}

std::size_t TextLength(std::string_view name, Platform& platform) {
  std::size_t length = 0;
  ForEachCharacter(name, platform, [&](char32_t code_point) { length += CharacterLength(code_point); });
  return length;
}

char* WriteText(std::string_view name, Platform& platform, char* out) {
  ForEachCharacter(name, platform, [&](char32_t code_point) { out = WriteCharacter(code_point, out); });
  return out;
}

bool IsPlain(std::string_view name) {
  if (name.starts_with(' ')) return false;
  for (char c : name) {
    if (!kEscape.plain[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Everything of an entry's line after the link opening: target, middle, text, close.
std::size_t RestOfLineLength(const IndexEntry& entry, Platform& platform) {
  const std::string_view name = entry.Name();
  const std::size_t escaped =
      entry.plain ? 2 * name.size() : TargetLength(name) + TextLength(name, platform);
  return escaped + kLinkMiddle.size() + kLinkClose.size();
}

char* WriteRestOfLine(const IndexEntry& entry, Platform& platform, char* out) {
  const std::string_view name = entry.Name();
  out = entry.plain ? Put(name, out) : WriteTarget(name, out);
  out = Put(kLinkMiddle, out);
  out = entry.plain ? Put(name, out) : WriteText(name, platform, out);
  return Put(kLinkClose, out);
}

// The display date holds digits and, between its fields, the separator.
char* WriteDisplayDate(const SortKey& key, std::string_view separator, char* out) {
  if (separator.size() <= 1) {
    const DisplayDate date = RenderDisplayDate(key, separator.empty() ? '\0' : separator.front());
    return Put({date.text.data(), date.length}, out);
  }
  const DisplayDate date = RenderDisplayDate(key, '/');
  for (std::size_t i = 0; i < date.length; ++i) {
    if (date.text[i] == '/') {
      out = Put(separator, out);
    } else {
      *out++ = date.text[i];
    }
  }
  return out;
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
  std::string target(TargetLength(name), '\0');
  WriteTarget(name, target.data());
  return target;
}

std::string LinkText(std::string_view name, Platform& platform) {
  std::string text(TextLength(name, platform), '\0');
  WriteText(name, platform, text.data());
  return text;
}

std::string DateSeparatorText(char date_separator, Platform& platform) {
  if (date_separator == '\0') return {};
  return LinkText({&date_separator, 1}, platform);
}

std::size_t IndexEntryLength(const IndexEntry& entry, std::string_view date_separator,
                             Platform& platform) {
  return 8 + 2 * date_separator.size() + kLinkOpening.size() + RestOfLineLength(entry, platform);
}

char* WriteIndexEntry(const IndexEntry& entry, std::string_view date_separator,
                      Platform& platform, char* out) {
  out = WriteDisplayDate(entry.key, date_separator, out);
  out = Put(kLinkOpening, out);
  return WriteRestOfLine(entry, platform, out);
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
  return IndexEntryLength(At(index), date_separator_, platform_);
}

char* OutputList::Copy(std::size_t index, char* out) const {
  return WriteIndexEntry(At(index), date_separator_, platform_, out);
}
