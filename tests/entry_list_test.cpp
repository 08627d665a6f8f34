/*
 * These tests check how EntryList orders its entries. Files come newest first by their change
 * instant, not by the local time shown. Entries with the same time are ordered by collation key,
 * greatest first, and then by bytes. An exact repeat of name and time is listed once. A packed
 * time that is invalid or 0 is refused and leaves the list unchanged. Most cases compare
 * ListedNames against a fixed order and feed the files in several input orders, so the result
 * cannot just be the scan order.
 */
#include "entry_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "failures.h"
#include "listing.h"

namespace {

// The four times are all different, so only time decides the order. Five shuffles of the same
// vector give five scan orders, and each must give the same list.
TEST(EntryList, NewestFirstWhateverTheScanOrder) {
  std::vector<FakeEntry> files = {{"a.html", Packed(2001, 1, 1)},
                                  {"b.html", Packed(2044, 1, 1)},
                                  {"c.html", Packed(1999, 12, 31, 23, 59, 58)},
                                  {"d.html", Packed(2001, 1, 1, 0, 0, 2)}};
  // A fixed seed makes the shuffles the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(files.begin(), files.end(), random);
    EXPECT_EQ(ListedNames(files),
              (std::vector<std::string>{"b.html", "d.html", "a.html", "c.html"}));
  }
}

// A document changed at `utc`, which the local clock showed as `local`.
FakeEntry ChangedAt(const char* name, ChangeInstant utc, PackedFileTime local) {
  // `time` is what the listing shows, and `instant` replaces the default that FakeEntry::Instant
  // would derive by reading `time` as UTC.
  return {.name = name, .time = local, .instant = utc};
}

// In each case the packed local times would give the wrong order or tie. The expected order
// follows the instants, with names deciding only inside one two-second step.
TEST(EntryList, NewestFirstByTheInstantWhereTheLocalClockRepeatsOrStops) {
  struct Case {
    const char* what;
    std::vector<FakeEntry> files;
    std::vector<std::string> listed;
  };
  // In the second case both files show the same packed time. The instants put a.html first,
  // although name order alone would put b.html first. In the last case the instants differ by one
  // second but share kNoon, so the greater name, b.html, comes first even though a.html's instant
  // is later.
  const Case cases[] = {
      {"Berlin, 26 October 2025: 02:30 summer time, then 02:10 and 02:40 winter time",
       {ChangedAt("a.html", Utc(2025, 10, 26, 0, 30), Packed(2025, 10, 26, 2, 30)),
        ChangedAt("b.html", Utc(2025, 10, 26, 1, 10), Packed(2025, 10, 26, 2, 10)),
        ChangedAt("c.html", Utc(2025, 10, 26, 1, 40), Packed(2025, 10, 26, 2, 40))},
       {"c.html", "b.html", "a.html"}},
      {"Berlin, an hour apart at 02:30:10 on both clocks, the older with the greater name",
       {ChangedAt("b.html", Utc(2025, 10, 26, 0, 30, 10), Packed(2025, 10, 26, 2, 30, 10)),
        ChangedAt("a.html", Utc(2025, 10, 26, 1, 30, 10), Packed(2025, 10, 26, 2, 30, 10))},
       {"a.html", "b.html"}},
      {"New York, 2 November 2025: 01:30 daylight time, then 01:10 standard time",
       {ChangedAt("new.html", Utc(2025, 11, 2, 6, 10), Packed(2025, 11, 2, 1, 10)),
        ChangedAt("old.html", Utc(2025, 11, 2, 5, 30), Packed(2025, 11, 2, 1, 30))},
       {"new.html", "old.html"}},
      {"Lord Howe Island, 6 April 2025: back by 30 minutes, 01:50 then 01:35",
       {ChangedAt("new.html", Utc(2025, 4, 5, 15, 5), Packed(2025, 4, 6, 1, 35)),
        ChangedAt("old.html", Utc(2025, 4, 5, 14, 50), Packed(2025, 4, 6, 1, 50))},
       {"new.html", "old.html"}},
      {"Moscow, 26 October 2014: back for good, 01:50 then 01:20",
       {ChangedAt("new.html", Utc(2014, 10, 25, 22, 20), Packed(2014, 10, 26, 1, 20)),
        ChangedAt("old.html", Utc(2014, 10, 25, 21, 50), Packed(2014, 10, 26, 1, 50))},
       {"new.html", "old.html"}},
      {"before 1980: both shown as 01/01/1980, ordered by their instants",
       {ChangedAt("1975.html", Utc(1975, 6, 1), kEarliestPackedTime),
        ChangedAt("1970.html", Utc(1970, 1, 1), kEarliestPackedTime)},
       {"1975.html", "1970.html"}},
      {"after 2107: both shown as 31/12/2107, ordered by their instants",
       {ChangedAt("2300.html", Utc(2300, 1, 1), kLatestPackedTime),
        ChangedAt("2200.html", Utc(2200, 1, 1), kLatestPackedTime)},
       {"2300.html", "2200.html"}},
      {"within one two-second step, by name, whatever the odd second",
       {ChangedAt("a.html", ToChangeInstant(1236254401), kNoon),
        ChangedAt("b.html", ToChangeInstant(1236254400), kNoon)},
       {"b.html", "a.html"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListedNames(c.files), c.listed) << c.what;
    // The same files in reverse order must list identically, so the order cannot come from input
    // position.
    std::vector<FakeEntry> reversed(c.files.rbegin(), c.files.rend());
    EXPECT_EQ(ListedNames(reversed), c.listed) << c.what << ", listed the other way round";
  }
}

// a.html and b.html share their local date and time, and their instants put a.html first. The date
// prefix is taken from each file's packed local time, so late.html shows the next day even though
// its UTC instant falls on the earlier day.
TEST(EntryList, DocumentsAnHourApartShowTheirLocalDate) {
  const std::vector<FakeEntry> files = {
      ChangedAt("b.html", Utc(2025, 10, 26, 0, 30, 10), Packed(2025, 10, 26, 2, 30, 10)),
      ChangedAt("a.html", Utc(2025, 10, 26, 1, 30, 10), Packed(2025, 10, 26, 2, 30, 10)),
      ChangedAt("late.html", Utc(2025, 10, 26, 23, 30), Packed(2025, 10, 27, 0, 30))};
  EXPECT_EQ(Listed(files, "."),
            (std::vector<std::string>{"27.10.2025 <a href=\"late.html\">late.html</a><br>",
                                      "26.10.2025 <a href=\"a.html\">a.html</a><br>",
                                      "26.10.2025 <a href=\"b.html\">b.html</a><br>"}));
}

// The fake's collation key folds ASCII capitals, so "B.html" outranks "a.html". Equal keys fall
// back to bytes: 'r' (0x72) is greater than 'R' (0x52), so "readme.html" comes before
// "README.html". In the last case the same name and time appears twice and is kept once.
TEST(EntryList, NamesOfOneTimeStandGreatestFirstIgnoringCaseAndEachOnce) {
  struct Case {
    const char* what;
    std::vector<FakeEntry> files;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"the greater name first", {{"a.html", kNoon}, {"b.html", kNoon}}, {"b.html", "a.html"}},
      {"ignoring case", {{"B.html", kNoon}, {"a.html", kNoon}}, {"B.html", "a.html"}},
      {"names differing only in case are both listed",
       {{"README.html", kNoon}, {"readme.html", kNoon}},
       {"readme.html", "README.html"}},
      {"case twins of different times",
       {{"readme.html", kNoon}, {"README.html", Packed(2010, 1, 1)}},
       {"README.html", "readme.html"}},
      {"the same name and time is listed once",
       {{"a.html", kNoon}, {"b.html", kNoon}, {"a.html", kNoon}},
       {"b.html", "a.html"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListedNames(c.files), c.listed) << c.what;
}

// The 60-byte stem is far longer than the 24 key bytes that the next test describes as kept. Only
// comparing whole keys can tell these names apart.
TEST(EntryList, LongSharedPrefixesAreOrderedByTheirWholeText) {
  // Names alike far beyond the first bytes of their collation keys, in random
  // order, with case-only twins: the order must be the full text's.
  const std::string stem(60, 'x');
  std::vector<FakeEntry> files;
  std::vector<std::string> expected;
  // Each letter's lower-case name is pushed before its capital twin, because the byte tie-break
  // puts 'e' (0x65) ahead of 'E' (0x45).
  for (char c : std::string("edcba")) {
    expected.push_back(stem + c + ".html");
    expected.push_back(stem + static_cast<char>(c - 'a' + 'A') + ".html");
  }
  for (const std::string& name : expected) files.push_back({name, kNoon});
  files.push_back({"y.html", kNoon});
  // "y.html" goes to the front because its key starts with 'y', which outranks every name starting
  // with 'x'.
  expected.insert(expected.begin(), "y.html");
  std::shuffle(files.begin(), files.end(), std::mt19937(3));
  EXPECT_EQ(ListedNames(files), expected);
}

// After folding, the two keys are 24 'x' and 24 'x' followed by "a". The longer key extends the
// shorter one, so it is greater and `longer` comes first, although its first byte 'X' is less than
// 'x'.
TEST(EntryList, AWholeKeyComesBeforeALongerKeyThatStartsWithIt) {
  // The first name's key is exactly as long as the bytes kept of every key; the
  // second's starts with the same bytes and goes on, though its own bytes are less.
  const std::string whole(24, 'x');
  const std::string longer = std::string(24, 'X') + "a";
  for (const auto& files : {std::vector<FakeEntry>{{whole, kNoon}, {longer, kNoon}},
                            std::vector<FakeEntry>{{longer, kNoon}, {whole, kNoon}}}) {
    EXPECT_EQ(ListedNames(files), (std::vector<std::string>{longer, whole}));
  }
}

// The names listed, greatest first: by their keys (the fake's folds "A" only), then bytes.
std::vector<std::string> InIndexOrder(std::vector<std::string> names) {
  // Only 'A' needs folding, because the random names below are built from the bytes 'a', 'A' and
  // 0xE9 alone. For those bytes this matches the fake's CollationKey.
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c == 'A' ? 'a' : c);
    return text;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    // Keys are compared descending and bytes break ties. For example, "aA" and "aa" both fold to
    // "aa", and "aa" comes first because 'a' (0x61) is greater than 'A' (0x41).
    return lower(a) != lower(b) ? lower(a) > lower(b) : a > b;
  });
  // After the sort, equal strings sit side by side, so unique drops exactly the repeated names, as
  // the list does with repeated name and time.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

TEST(EntryList, NamesOfOneTimeStandInTheOrderOfTheirWholeKeysWhateverTheirPrefixes) {
  // Names made of three byte values share prefixes of every length, some beyond the bytes
  // kept of a key, and some are whole prefixes of others or repeat.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    // Each new name extends a randomly chosen earlier one, so names share prefixes of many
    // lengths. The empty seed lets names start fresh, and it is removed before comparing because
    // no file carries it.
    std::vector<std::string> names = {""};
    std::vector<FakeEntry> files;
    for (int i = 0; i < 300; ++i) {
      std::string name = names[random() % names.size()];
      // Each name gains 1 to 40 bytes, so some names run past the 24 kept key bytes and some are
      // whole prefixes of others.
      for (auto added = 1 + random() % 40; added > 0; --added) name += "aA\xE9"[random() % 3];
      names.push_back(name);
      files.push_back({name, kNoon});
    }
    names.erase(names.begin());
    EXPECT_EQ(ListedNames(files), InIndexOrder(names));
  }
}

// "b" outranks every other name at the first byte. The other 1000 names share their first 24 bytes
// and then run 2000 more, so the test covers a large tie on long keys.
TEST(EntryList, ATieTooLargeToHoldWholeStandsInTheOrderOfItsWholeKeys) {
  // The first name leaves all others at their first byte, and they share the next 24
  // bytes, then go on for so long that their whole keys are not held at once.
  std::mt19937 random(5);
  std::vector<std::string> names = {"b"};
  std::vector<FakeEntry> files = {{"b", kNoon}};
  for (int i = 0; i < 1000; ++i) {
    std::string name(24, 'a');
    for (int k = 0; k < 2000; ++k) name += "aA\xE9"[random() % 3];
    names.push_back(name);
    files.push_back({name, kNoon});
  }
  EXPECT_EQ(ListedNames(files), InIndexOrder(names));
}

// The second time has a day past the end of its month, so AddFile throws EConvertError and the
// list must still hold only a.html.
TEST(EntryList, AnInvalidTimeLeavesTheListUnchanged) {
  FakePlatform platform;
  EntryList entries;
  entries.AddFile("a.html", InstantOf(kNoon), kNoon);
  EXPECT_THROW(entries.AddFile("b.html", Utc(2009, 3, 2), Packed(2009, 2, 30)), EConvertError);
  EXPECT_EQ(entries.Order(platform).size(), 1u);
}

// A packed time of 0 is no date, wherever it comes: first in the list too, where it is
// the time the list starts from.
TEST(EntryList, ATimeOfZeroIsRefusedWhereverItComes) {
  // `refused` is how many of the `times` are expected to throw.
  struct Case {
    const char* name;
    std::vector<PackedFileTime> times;
    std::size_t refused;
  };
  const Case cases[] = {{"first", {0}, 1}, {"after a date", {kNoon, 0}, 1}, {"twice", {0, 0}, 2}};
  for (const Case& c : cases) {
    FakePlatform platform;
    EntryList entries;
    std::size_t refused = 0;
    for (const PackedFileTime time : c.times) {
      try {
        entries.AddFile("doc.html", InstantOf(kNoon), time);
      } catch (const EConvertError&) {
        ++refused;
      }
    }
    EXPECT_EQ(refused, c.refused) << c.name;
    // Every time that was not refused must add exactly one entry.
    EXPECT_EQ(entries.Order(platform).size(), c.times.size() - c.refused) << c.name;
  }
}

}  // namespace
