// Any three names, in several locales: collation keys order names exactly as the
// locale's wide transform (wcsxfrm) of their case-folded text orders, case never tells
// two names apart in the key, and the listing puts the names in one order whatever
// order they are added in. (glibc's wcscoll disagrees with its own wcsxfrm on some
// punctuated names, such as "7/1l" and "71l"; the transform is the one consistent
// order, so it is the reference here.)
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "listing.h"
#include "platform/platform.h"

namespace {

const char* const kLocales[] = {"C.UTF-8",     "en_US.UTF-8", "de_DE.UTF-8",
                                "sv_SE.UTF-8", "ja_JP.UTF-8", "C"};

// The text's characters as the locale reads them; nothing when a byte does not decode.
std::optional<std::wstring> Decoded(std::string_view text) {
  std::wstring wide_text;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
    if (used == 0 || used > text.size() - i) return std::nullopt;
    wide_text += wide;
    i += used;
  }
  return wide_text;
}

std::wstring Folded(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// The locale's transform of wide text: its order (as wide characters) is the order
// the keys must give.
std::wstring Transformed(const std::wstring& text) {
  std::wstring weights(4 * text.size() + 16, L'\0');
  std::size_t needed = std::wcsxfrm(weights.data(), text.c_str(), weights.size());
  if (needed >= weights.size()) {
    weights.resize(needed + 1);
    needed = std::wcsxfrm(weights.data(), text.c_str(), weights.size());
  }
  weights.resize(needed);
  return weights;
}

// The text with each character in upper case where that folds back to the same
// lower case; nothing when the locale cannot write one of them.
std::optional<std::string> UpperCase(const std::wstring& text) {
  std::string upper;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (const wchar_t c : text) {
    auto changed = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (std::towlower(static_cast<wint_t>(changed)) != std::towlower(static_cast<wint_t>(c)))
      changed = c;
    const std::size_t length = std::wcrtomb(bytes, changed, &state);
    if (length == static_cast<std::size_t>(-1)) return std::nullopt;
    upper.append(bytes, length);
  }
  return upper;
}

std::string SwapAsciiCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Locale& locale = SystemPlatform().locale;
  static int current = -1;
  const int chosen = data[0] % static_cast<int>(std::size(kLocales));
  if (chosen != current) {
    setenv("LOCPATH", PAGEINDEX_LOCALE_DIR, 1);
    Check(std::setlocale(LC_ALL, kLocales[chosen]) != nullptr);
    current = chosen;
  }

  std::vector<std::string> names(1);
  for (std::size_t i = 1; i < size && names.size() <= 3; ++i) {
    if (data[i] == 0) {
      names.emplace_back();
    } else {
      names.back() += static_cast<char>(data[i]);
    }
  }
  if (names.size() > 3) names.resize(3);

  std::vector<std::string> keys;
  std::vector<std::optional<std::wstring>> transforms;
  for (const std::string& name : names) {
    keys.push_back(locale.CollationKey(name));
    Check(keys.back() == locale.CollationKey(SwapAsciiCase(name)));
    // For text the locale can read: other letters' case is ignored too, and the keys
    // order as the transforms of the lower-case text do.
    const auto decoded = Decoded(name);
    transforms.emplace_back();
    if (!decoded) continue;
    if (const auto upper = UpperCase(*decoded)) Check(keys.back() == locale.CollationKey(*upper));
    transforms.back() = Transformed(Folded(*decoded));
  }
  for (std::size_t a = 0; a < names.size(); ++a) {
    for (std::size_t b = 0; b < names.size(); ++b) {
      if (!transforms[a] || !transforms[b]) continue;
      Check((keys[a] <=> keys[b]) == (*transforms[a] <=> *transforms[b]));
    }
  }

  // Listed at one time, distinct names all stand in the index, ordered as their keys
  // and then their bytes say, and in the same order whichever is added first: no
  // three names make a cycle.
  std::vector<std::string> distinct;
  for (const std::string& name : names) {
    if (std::find(distinct.begin(), distinct.end(), name) == distinct.end())
      distinct.push_back(name);
  }
  const std::vector<std::string> listed = OrderedNames(locale, names);
  Check(listed.size() == distinct.size());
  for (std::size_t i = 1; i < listed.size(); ++i) {
    const std::string key_before = locale.CollationKey(listed[i - 1]);
    const std::string key_after = locale.CollationKey(listed[i]);
    Check(key_before < key_after || (key_before == key_after && listed[i - 1] < listed[i]));
  }
  std::vector<std::string> added = names;
  std::sort(added.begin(), added.end());
  do {
    Check(OrderedNames(locale, added) == listed);
  } while (std::next_permutation(added.begin(), added.end()));
  return 0;
}
