#include "same_time_order.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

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
      return shared < other.shared
                 ? (below ? std::strong_ordering::less : std::strong_ordering::greater)
                 : (other.below ? std::strong_ordering::greater : std::strong_ordering::less);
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
      known >= limit
          ? limit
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
bool OrderByWholeKeys(const CollationKeyOf& key_of, std::span<Collated> tie) {
  struct Keyed {
    std::size_t start;
    std::size_t length;
    IndexEntry entry;
  };
  std::string keys;
  std::vector<Keyed> keyed;
  keyed.reserve(tie.size());
  for (const Collated& item : tie) {
    const std::string key = key_of(item.entry.Name());
    if (keys.size() + key.size() > kWholeKeysLimit) return false;
    keyed.push_back({keys.size(), key.size(), item.entry});
    keys += key;
  }
  const auto held_key = [&](const Keyed& k) {
    return std::string_view(keys).substr(k.start, k.length);
  };
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const auto by_key = held_key(a) <=> held_key(b);
    return by_key != 0 ? by_key < 0 : a.entry.Name() < b.entry.Name();
  });
  for (std::size_t i = 0; i < tie.size(); ++i) tie[i].entry = keyed[i].entry;
  return true;
}

// Orders entries of one time whose collation keys all start with the same `known`
// bytes: by key, then by the name's bytes.
void OrderByCollation(const CollationKeyOf& key_of, std::span<Collated> group, std::size_t known) {
  const std::string reference = key_of(group.front().entry.Name());
  group.front().window = MakeWindow(reference, reference, known);
  for (Collated& item : group.subspan(1)) {
    item.window = MakeWindow(key_of(item.entry.Name()), reference, known);
  }
  const auto order = [](const Collated& a, const Collated& b) {
    const auto by_window = a.window <=> b.window;
    return by_window != 0 ? by_window < 0 : a.entry.Name() < b.entry.Name();
  };
  std::sort(group.begin(), group.end(), order);

  // Keys that agree on all bytes kept of them and go on are ordered again: by their
  // whole keys when those take little room, else by the bytes that follow.
  for (auto tie = group.begin(); tie != group.end();) {
    const auto end = std::find_if(
        tie + 1, group.end(), [&](const Collated& c) { return (c.window <=> tie->window) != 0; });
    if (end - tie > 1 && !tie->window.complete && !OrderByWholeKeys(key_of, {tie, end})) {
      OrderByCollation(key_of, {tie, end}, tie->window.shared + kCollationWindowSize);
    }
    tie = end;
  }
}

}  // namespace

void OrderSameTime(std::span<IndexEntry> run, const CollationKeyOf& key_of) {
  std::vector<Collated> collated(run.size());
  for (std::size_t i = 0; i < run.size(); ++i) collated[i].entry = run[i];
  OrderByCollation(key_of, collated, 0);
  for (std::size_t i = 0; i < run.size(); ++i) run[i] = collated[i].entry;
}
