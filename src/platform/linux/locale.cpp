#include "platform/linux/locale.h"

#include <langinfo.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/collation_weights.h"
#include "platform/date_format.h"
#include "platform/utf8.h"

namespace linux_platform {
namespace {

class LinuxLocale final : public Locale {
 public:
  std::optional<std::string> DateSeparatorSetting() override {
    return DateSeparatorOfFormat(nl_langinfo(D_FMT));
  }

  std::string CollationKey(std::string_view text) override {
    // Case is folded first, so that the locale's collation sees no case at all;
    // bytes that do not decode stand for distinct characters of their own.
    // A byte gives at most one character, and the text ends in a NUL for wcsxfrm.
    if (folded_.size() < text.size() + 1) folded_.resize(text.size() + 1);
    wchar_t* folded = folded_.data();
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size();) {
      const auto byte = static_cast<unsigned char>(text[i]);
      wchar_t wide = 0;
      std::size_t used = 1;
      if (byte < 0x80) {
        wide = static_cast<wchar_t>(byte);
      } else {
        used = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) ||
            used == 0) {
          state = std::mbstate_t{};
          wide = static_cast<wchar_t>(0xDC00 + byte);
          used = 1;
        }
      }
      if (wide == 0) wide = 0xDC00;
      *folded++ = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wide)));
      i += used;
    }
    *folded++ = L'\0';

    const auto length = static_cast<std::size_t>(folded - folded_.data());
    if (weights_.size() < 4 * length) weights_.resize(4 * length);
    std::size_t needed = std::wcsxfrm(weights_.data(), folded_.data(), weights_.size());
    if (needed >= weights_.size()) {
      weights_.resize(needed + 1);
      needed = std::wcsxfrm(weights_.data(), folded_.data(), weights_.size());
    }

    // The weights are encoded in a buffer kept for every key, so that the key itself
    // takes only the room it needs.
    if (encoded_.size() < kLongestWeight * needed) encoded_.resize(kLongestWeight * needed);
    char* out = encoded_.data();
    for (std::size_t i = 0; i < needed; ++i) {
      out = PutCollationWeight(out, static_cast<std::uint32_t>(weights_[i]));
    }
    return std::string(encoded_.data(), out);
  }

  NameCharacter ReadNameCharacter(std::string_view bytes) override {
    // The C and POSIX locales know only ASCII, but Linux systems write names in UTF-8;
    // UTF-8 itself is read here too, faster than the library's general conversion.
    const char* set = nl_langinfo(CODESET);
    if (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "ANSI_X3.4-1968") == 0) {
      return ReadUtf8Character(bytes, false);
    }
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, bytes.data(), bytes.size(), &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      return {kNoCharacter, 1};
    }
    // The C library's wide characters are Unicode code points in every locale.
    return {static_cast<char32_t>(wide), used == 0 ? 1 : used};
  }

 private:
  std::vector<wchar_t> folded_;
  std::vector<wchar_t> weights_;
  std::vector<char> encoded_;
};

}  // namespace

Locale& SystemLocale() {
  static LinuxLocale locale;
  return locale;
}

}  // namespace linux_platform
