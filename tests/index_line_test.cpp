#include "index_line.h"

#include <gtest/gtest.h>

#include "date_text.h"
#include "listing.h"

namespace {

TEST(IndexLine, IsTheDateAndALinkToTheName) {
  EXPECT_EQ(
      Listed({{"report 2009.html", Packed(2009, 3, 5, 7, 4, 2)}}),
      std::vector<std::string>{"05/03/2009 <a href=\"report 2009.html\">report 2009.html</a><br>"});
  EXPECT_EQ(Listed({{"x.html", Packed(2009, 3, 5)}}, ""),
            std::vector<std::string>{"05032009 <a href=\"x.html\">x.html</a><br>"});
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

TEST(IndexLine, NamesAreReadInThePlatformsCharacterSetBeyondAscii) {
  Latin1Platform platform;
  platform.date_separator_setting = "\xB7";
  const std::string separator = ReadDateSeparator(platform);
  EntryList entries;
  for (const char* name : {"\xE9t\xE9.html", "plain.html", "<&>.html"}) {
    entries.AddFile(name, InstantOf(kNoon), kNoon);
  }
  EXPECT_EQ(Lines(OutputList(entries.Order(platform), platform, separator)),
            (std::vector<std::string>{
                "05&#183;03&#183;2009 <a href=\"%E9t%E9.html\">&#233;t&#233;.html</a><br>",
                "05&#183;03&#183;2009 <a href=\"plain.html\">plain.html</a><br>",
                "05&#183;03&#183;2009 <a href=\"&lt;&amp;&gt;.html\">&lt;&amp;&gt;.html</a><br>"}));
  // The separator and each of the two bytes beyond ASCII: once for the length, once
  // for the text; never a byte of ASCII.
  EXPECT_EQ(platform.reads, 2 + 2 * 2);
}

TEST(IndexLine, IsEmptyWithoutFiles) { EXPECT_TRUE(Listed({}).empty()); }

}  // namespace
