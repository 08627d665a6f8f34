#include "platform/windows/locale.h"

#include <iterator>

#include "platform/utf8.h"
#include "platform/windows/shared.h"

namespace windows_platform {
namespace {

class WindowsLocale final : public Locale {
 public:
  std::optional<std::string> DateSeparatorSetting() override {
    // The setting holds at most three characters and its NUL.
    wchar_t setting[16];
    const int length = GetLocaleInfoW(GetThreadLocale(), LOCALE_SDATE, setting,
                                      static_cast<int>(std::size(setting)));
    if (length <= 0) return std::nullopt;
    return Utf8({setting, static_cast<std::size_t>(length - 1)});
  }

  std::string CollationKey(std::string_view text) override {
    // Sort keys order exactly as CompareStringW does with the same flags.
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    collated_.resize(text.size());
    const int length = static_cast<int>(PutUtf16(text, collated_.data()));
    const int size = LCMapStringW(LOCALE_USER_DEFAULT, flags, collated_.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::string key(static_cast<std::size_t>(size), '\0');
    // A sort key is bytes, though the call's type says UTF-16.
    LCMapStringW(LOCALE_USER_DEFAULT, flags, collated_.data(), length,
                 reinterpret_cast<LPWSTR>(key.data()), size);
    while (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
  }

  NameCharacter ReadNameCharacter(std::string_view bytes) override {
    return ReadUtf8Character(bytes, false);
  }

 private:
  std::wstring collated_;  // the text of the last collation key, reused for its room
};

}  // namespace

Locale& SystemLocale() {
  static WindowsLocale locale;
  return locale;
}

}  // namespace windows_platform
