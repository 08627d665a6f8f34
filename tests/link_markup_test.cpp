/*
 * Checks LinkTarget and LinkText alone and inside a listed index line. The names under test hold
 * markup characters, URL delimiters, control bytes, spaces and bytes beyond ASCII. In the target,
 * markup characters become entity references and the other awkward bytes are percent-escaped,
 * while the rest stay as they are. In the text, markup characters become entities and control or
 * non-ASCII characters become numeric references.
 */
#include "link_markup.h"

#include <gtest/gtest.h>

#include <span>

#include "listing.h"

namespace {

// A name with the link target and link text its line must hold.
struct EntryCase {
  std::string name;
  std::string target;
  std::string text;
};

// Each case is checked three ways: the target alone, the text under the fake platform, and the
// full line of a one-entry index dated kNoon with slashes in the date.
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

// The colon, percent sign, hash, question mark, backslash and bar are percent-escaped in the
// target only, while the equals sign and parentheses pass unchanged in both.
TEST(LinkMarkup, NamesThatCouldBreakThePageAreEscaped) {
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

// Leading spaces are escaped in the target while inner and trailing spaces are not; a name made of
// spaces alone is escaped throughout.
TEST(LinkMarkup, IsAsciiWhateverTheName) {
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

}  // namespace
