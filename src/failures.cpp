#include "failures.h"

std::string TrimErrorText(std::string text) {
  // Japanese system texts end in the ideographic full stop.
  constexpr char kIdeographicFullStop[] = "\xE3\x80\x82";
  for (;;) {
    if (!text.empty() && (static_cast<unsigned char>(text.back()) < 0x21 || text.back() == '.')) {
      text.pop_back();
    } else if (text.ends_with(kIdeographicFullStop)) {
      text.resize(text.size() - (sizeof kIdeographicFullStop - 1));
    } else {
      return text;
    }
  }
}
