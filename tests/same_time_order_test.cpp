#include "same_time_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Ordered(std::vector<std::string> names, const CollationKeyOf& key_of) {
  std::vector<IndexEntry> run;
  for (const std::string& name : names) {
    run.push_back({name.data(), ChangeInstant{1236254400}, CalendarDate{20090305},
                   static_cast<std::uint16_t>(name.size()), true});
  }
  OrderSameTime(run, key_of);
  std::vector<std::string> ordered;
  for (const IndexEntry& entry : run) ordered.emplace_back(entry.Name());
  return ordered;
}

std::string Reversed(std::string_view name) { return {name.rbegin(), name.rend()}; }

TEST(SameTimeOrder, FollowsTheKeysNotTheNames) {
  // Keys that read the names from their end: "ab" (of "ba") < "ba" (of "ab") < "cb".
  EXPECT_EQ(Ordered({"ab", "bc", "ba"}, Reversed), (std::vector<std::string>{"ba", "ab", "bc"}));
  // Far beyond the bytes kept of each key, and with whole keys too large to hold at once.
  const std::string tail(5000, 'x');
  EXPECT_EQ(Ordered({"b" + tail, "c" + tail, "a" + tail, "z"}, Reversed),
            (std::vector<std::string>{"a" + tail, "b" + tail, "c" + tail, "z"}));
}

TEST(SameTimeOrder, EqualKeysAreOrderedByTheNamesBytes) {
  const auto same_key = [](std::string_view) { return std::string("k"); };
  EXPECT_EQ(Ordered({"b", "B", "a"}, same_key), (std::vector<std::string>{"B", "a", "b"}));
}

}  // namespace
