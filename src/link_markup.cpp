#include "link_markup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/locale.h"

namespace {

// Markup characters as character references, so that no name can end the attribute
// or open markup.
constexpr std::string_view CharacterReference(unsigned char byte) {
  switch (byte) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

constexpr bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Bytes that would split the line, leave ASCII, or make the link point elsewhere: a
// scheme, a fragment, a query, a Windows drive ("a|"), an escape of its own.
constexpr bool IsPercentEncoded(unsigned char byte) {
  return IsControl(byte) || byte >= 0x80 || byte == '%' || byte == '#' || byte == '?' ||
         byte == ':' || byte == '\\' || byte == '|';
}

constexpr std::size_t DecimalDigits(std::uint32_t value) {
  std::size_t digits = 1;
  while (value >= 10) value /= 10, ++digits;
  return digits;
}

constexpr std::size_t NumericReferenceLength(char32_t code_point) {
  return 3 + DecimalDigits(code_point);
}

struct EscapeTables {
  std::array<std::uint8_t, 256> target{};  // per byte
  std::array<std::uint8_t, 128> text{};    // per ASCII character
  std::array<bool, 256> plain{};           // written unchanged in target and text alike
};

constexpr EscapeTables MakeEscapeTables() {
  EscapeTables tables;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    const std::size_t reference = CharacterReference(b).size();
    tables.target[byte] = static_cast<std::uint8_t>(IsPercentEncoded(b) ? 3
                                                    : reference         ? reference
                                                                        : 1);
    if (byte < 128) {
      tables.text[byte] = static_cast<std::uint8_t>(IsControl(b) ? NumericReferenceLength(byte)
                                                    : reference  ? reference
                                                                 : 1);
      tables.plain[byte] = tables.target[byte] == 1 && tables.text[byte] == 1;
    }
  }
  return tables;
}

constexpr EscapeTables kEscape = MakeEscapeTables();

constexpr char32_t kReplacementCharacter = 0xFFFD;

char* Put(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Browsers drop the spaces that start a link target, so those spaces are encoded.
std::size_t LeadingSpaces(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  return first == std::string_view::npos ? name.size() : first;
}

// Calls `visit` with the code point of each character of `name`; a byte that starts
// no character counts as U+FFFD. ASCII is read here, so that the names' character set
// is consulted only from the first byte beyond it.
template <class Visit>
void ForEachCharacter(std::string_view name, Locale& locale, Visit visit) {
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      visit(char32_t{byte});
      ++i;
      continue;
    }
    const NameCharacter character = locale.ReadNameCharacter(name.substr(i));
    visit(character.code_point == kNoCharacter ? kReplacementCharacter : character.code_point);
    i += std::max<std::size_t>(character.length, 1);
  }
}

std::size_t CharacterLength(char32_t code_point) {
  return code_point < 0x80 ? kEscape.text[code_point] : NumericReferenceLength(code_point);
}

char* WriteCharacter(char32_t code_point, char* out) {
  if (code_point < 0x80 && kEscape.text[code_point] == 1) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x80 && !IsControl(static_cast<unsigned char>(code_point))) {
    out = Put(CharacterReference(static_cast<unsigned char>(code_point)), out);
  } else {
    *out++ = '&';
    *out++ = '#';
    out = std::to_chars(out, out + DecimalDigits(code_point), std::uint32_t{code_point}).ptr;
    *out++ = ';';
  }
  return out;
}

}  // namespace

std::string LinkTarget(std::string_view name) {
  std::string target(LinkTargetLength(name), '\0');
  WriteLinkTarget(name, target.data());
  return target;
}

std::size_t LinkTargetLength(std::string_view name) {
  std::size_t length = 2 * LeadingSpaces(name);
  for (char c : name) length += kEscape.target[static_cast<unsigned char>(c)];
  return length;
}

char* WriteLinkTarget(std::string_view name, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t spaces = LeadingSpaces(name);
  for (std::size_t i = 0; i < spaces; ++i) out = Put("%20", out);
  for (char c : name.substr(spaces)) {
    const auto byte = static_cast<unsigned char>(c);
    if (kEscape.target[byte] == 1) {
      *out++ = c;
    } else if (IsPercentEncoded(byte)) {
      *out++ = '%';
      *out++ = kHex[byte >> 4];
      *out++ = kHex[byte & 15];
    } else {
      out = Put(CharacterReference(byte), out);
    }
  }
  return out;
}

std::string LinkText(std::string_view name, Locale& locale) {
  std::string text(LinkTextLength(name, locale), '\0');
  WriteLinkText(name, locale, text.data());
  return text;
}

std::size_t LinkTextLength(std::string_view name, Locale& locale) {
  std::size_t length = 0;
  ForEachCharacter(name, locale,
                   [&](char32_t code_point) { length += CharacterLength(code_point); });
  return length;
}

char* WriteLinkText(std::string_view name, Locale& locale, char* out) {
  ForEachCharacter(name, locale,
                   [&](char32_t code_point) { out = WriteCharacter(code_point, out); });
  return out;
}

bool IsPlainName(std::string_view name) {
  if (name.starts_with(' ')) return false;
  for (char c : name) {
    if (!kEscape.plain[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}
