#include "date_text.h"
#include "entry_list.h"
#include "index_line.h"
#include "link_markup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

#include "failures.h"
#include "fake_platform.h"
#include "index_lines.h"

namespace {

std::vector<std::string> Lines(const OutputList& output) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < output.Count(); ++i) {
    std::string line(output.Length(i), '\0');
    EXPECT_EQ(output.Copy(i, line.data()), line.data() + line.size());
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Listed(const std::vector<FakeEntry>& files,
                                std::string_view separator = "/") {
  FakePlatform platform;
  EntryList entries;
  for (const FakeEntry& file : files) entries.AddFile(file.name, file.time);
  return Lines(OutputList(entries.Order(platform), platform, separator));
}

// The names the lines link to, in order.
std::vector<std::string> ListedNames(const std::vector<FakeEntry>& files) {
  std::vector<std::string> names;
  for (const std::string& line : Listed(files)) names.push_back(LinkedName(line));
  return names;
}

const PackedFileTime kNoon = Packed(2009, 3, 5, 12);

// A name with the link target and link text its line must hold.
struct EntryCase {
  std::string name;
  std::string target;
  std::string text;
};

void ExpectEntries(std::span<const EntryCase> cases) {
  for (const EntryCase& c : cases) {
    FakePlatform platform;
    EXPECT_EQ(LinkTarget(c.name), c.target) << c.name;
    EXPECT_EQ(LinkText(c.name, platform), c.text) << c.name;
    EXPECT_EQ(
        Listed({{c.name, kNoon}}),
        std::vector<std::string>{"05/03/2009 <a href=\"" + c.target + "\">" + c.text + "</a><br>"});
  }
}

TEST(IndexEntry, IsTheDateAndALinkToTheName) {
  EXPECT_EQ(
      Listed({{"report 2009.html", Packed(2009, 3, 5, 7, 4, 2)}}),
      std::vector<std::string>{"05/03/2009 <a href=\"report 2009.html\">report 2009.html</a><br>"});
  EXPECT_EQ(Listed({{"x.html", Packed(2009, 3, 5)}}, ""),
            std::vector<std::string>{"05032009 <a href=\"x.html\">x.html</a><br>"});
}

TEST(IndexEntry, NamesThatCouldBreakThePageAreEscaped) {
  const EntryCase cases[] = {
      {"<img src=x onerror=alert(1)>.html", "&lt;img src=x onerror=alert(1)&gt;.html",
       "&lt;img src=x onerror=alert(1)&gt;.html"},
      {"say \"hi\" & 'bye'.html", "say &quot;hi&quot; &amp; &#39;bye&#39;.html",
       "say &quot;hi&quot; &amp; &#39;bye&#39;.html"},
      {"javascript:alert(1).html", "javascript%3Aalert(1).html", "javascript:alert(1).html"},
      {"100%#top?.html", "100%25%23top%3F.html", "100%#top?.html"},
      {"back\\slash.html", "back%5Cslash.html", "back\\slash.html"},
      {"a|b.html", "a%7Cb.html", "a|b.html"},
      {"two\nlines\x7F.html", "two%0Alines%7F.html", "two&#10;lines&#127;.html"},
      {"tab\there\x01.html", "tab%09here%01.html", "tab&#9;here&#1;.html"},
      {"a=b.html", "a=b.html", "a=b.html"},
  };
  ExpectEntries(cases);
}

TEST(IndexEntry, IsAsciiWhateverTheName) {
  // The target keeps the name's bytes; the text shows its characters (UTF-8 under
  // the fake platform), each byte that starts none as U+FFFD.
  const EntryCase cases[] = {
      {"\xC3\xA9t\xC3\xA9.html", "%C3%A9t%C3%A9.html", "&#233;t&#233;.html"},
      {"\xE9t\xE9.html", "%E9t%E9.html", "&#65533;t&#65533;.html"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.html", "%E6%97%A5%E6%9C%AC.html", "&#26085;&#26412;.html"},
      {"\xF0\x9F\x98\x80.html", "%F0%9F%98%80.html", "&#128512;.html"},
      {"\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "%C2%80%DF%BF%E0%A0%80%EF%BF%BF%F0%90%80%80%F4%8F%BF%BF",
       "&#128;&#2047;&#2048;&#65535;&#65536;&#1114111;"},
      // Cut short, overlong, a surrogate, beyond U+10FFFF, a lone continuation byte.
      {"\xE2\x82 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \x80",
       "%E2%82 %C0%AF %ED%A0%80 %F4%90%80%80 %80",
       "&#65533;&#65533; &#65533;&#65533; &#65533;&#65533;&#65533; "
       "&#65533;&#65533;&#65533;&#65533; "
       "&#65533;"},
      {" leading.html", "%20leading.html", " leading.html"},
      {"   three  inside .html", "%20%20%20three  inside .html", "   three  inside .html"},
      {"   ", "%20%20%20", "   "},
      {" <&\xC3\xA9", "%20&lt;&amp;%C3%A9", " &lt;&amp;&#233;"},
  };
  ExpectEntries(cases);
}

// Reads names as Latin-1 and counts how often it is asked.
class Latin1Platform : public FakePlatform {
 public:
  int reads = 0;
  NameCharacter ReadNameCharacter(std::string_view bytes) override {
    ++reads;
    return {static_cast<unsigned char>(bytes[0]), 1};
  }
};

TEST(IndexEntry, NamesAreReadInThePlatformsCharacterSetBeyondAscii) {
  Latin1Platform platform;
  platform.date_separator_setting = "\xB7";
  const std::string separator = ReadDateSeparator(platform);
  EntryList entries;
  entries.AddFile("\xE9t\xE9.html", kNoon);
  entries.AddFile("plain.html", kNoon);
  entries.AddFile("<&>.html", kNoon);
  EXPECT_EQ(Lines(OutputList(entries.Order(platform), platform, separator)),
            (std::vector<std::string>{
                "05&#183;03&#183;2009 <a href=\"%E9t%E9.html\">&#233;t&#233;.html</a><br>",
                "05&#183;03&#183;2009 <a href=\"plain.html\">plain.html</a><br>",
                "05&#183;03&#183;2009 <a href=\"&lt;&amp;&gt;.html\">&lt;&amp;&gt;.html</a><br>"}));
  // The separator and each of the two bytes beyond ASCII: once for the length, once
  // for the text; never a byte of ASCII.
  EXPECT_EQ(platform.reads, 2 + 2 * 2);
}

TEST(IndexEntry, TheDateSeparatorIsWrittenLikeANameCharacter) {
  const std::pair<char, std::string> cases[] = {{'/', "05/03/2009"},
                                                {'.', "05.03.2009"},
                                                {'\0', "05032009"},
                                                {'&', "05&amp;03&amp;2009"},
                                                {'\xB7', "05&#65533;03&#65533;2009"}};
  for (const auto& [separator, date] : cases) {
    FakePlatform platform;
    platform.date_separator_setting = separator == '\0' ? "" : std::string(1, separator);
    EXPECT_EQ(Listed({{"x.html", kNoon}}, ReadDateSeparator(platform)),
              std::vector<std::string>{date + " <a href=\"x.html\">x.html</a><br>"})
        << separator;
  }
}

TEST(EntryList, NewestFirstWhateverTheScanOrder) {
  std::vector<FakeEntry> files = {{"a.html", Packed(2001, 1, 1)},
                                  {"b.html", Packed(2044, 1, 1)},
                                  {"c.html", Packed(1999, 12, 31, 23, 59, 58)},
                                  {"d.html", Packed(2001, 1, 1, 0, 0, 2)}};
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(files.begin(), files.end(), random);
    EXPECT_EQ(ListedNames(files),
              (std::vector<std::string>{"b.html", "d.html", "a.html", "c.html"}));
  }
}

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

TEST(EntryList, LongSharedPrefixesAreOrderedByTheirWholeText) {
  // Names alike far beyond the first bytes of their collation keys, in random
  // order, with case-only twins: the order must be the full text's.
  const std::string stem(60, 'x');
  std::vector<FakeEntry> files;
  std::vector<std::string> expected;
  for (char c : std::string("edcba")) {
    expected.push_back(stem + c + ".html");
    expected.push_back(stem + static_cast<char>(c - 'a' + 'A') + ".html");
  }
  for (const std::string& name : expected) files.push_back({name, kNoon});
  files.push_back({"y.html", kNoon});
  expected.insert(expected.begin(), "y.html");
  std::shuffle(files.begin(), files.end(), std::mt19937(3));
  EXPECT_EQ(ListedNames(files), expected);
}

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
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(c == 'A' ? 'a' : c);
    return text;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return lower(a) != lower(b) ? lower(a) > lower(b) : a > b;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

TEST(EntryList, NamesOfOneTimeStandInTheOrderOfTheirWholeKeysWhateverTheirPrefixes) {
  // Names made of three byte values share prefixes of every length, some beyond the bytes
  // kept of a key, and some are whole prefixes of others or repeat.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> names = {""};
    std::vector<FakeEntry> files;
    for (int i = 0; i < 300; ++i) {
      std::string name = names[random() % names.size()];
      for (auto added = 1 + random() % 40; added > 0; --added) name += "aA\xE9"[random() % 3];
      names.push_back(name);
      files.push_back({name, kNoon});
    }
    names.erase(names.begin());
    EXPECT_EQ(ListedNames(files), InIndexOrder(names));
  }
}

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

TEST(EntryList, AnInvalidTimeLeavesTheListUnchanged) {
  FakePlatform platform;
  EntryList entries;
  entries.AddFile("a.html", kNoon);
  EXPECT_THROW(entries.AddFile("b.html", Packed(2009, 2, 30)), EConvertError);
  EXPECT_EQ(entries.Order(platform).size(), 1u);
}

TEST(OutputList, IsEmptyWithoutFiles) { EXPECT_TRUE(Listed({}).empty()); }

}  // namespace
