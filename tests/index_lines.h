// Reading an index back as a browser does: each line's date, the address its link
// opens and the text it shows. Shared by the tests and fuzz targets of every system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Appends the UTF-8 form of a code point.
inline void AppendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
    return;
  }
  const int size = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  char bytes[4];
  for (int k = size - 1; k > 0; --k, code >>= 6) bytes[k] = static_cast<char>(0x80 | (code & 0x3F));
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  bytes[0] = static_cast<char>(kLead[size] | code);
  text.append(bytes, static_cast<std::size_t>(size));
}

// Markup with its character references undone, in UTF-8; nothing when it holds a
// markup character outside a reference, an unknown reference or a byte outside
// printable ASCII.
inline std::optional<std::string> WithoutReferences(std::string_view markup) {
  std::string text;
  for (std::size_t i = 0; i < markup.size(); ++i) {
    const char c = markup[i];
    if (c < 0x20 || c > 0x7E || c == '<' || c == '>' || c == '"' || c == '\'') return std::nullopt;
    if (c != '&') {
      text += c;
      continue;
    }
    const std::size_t end = markup.find(';', i);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view name = markup.substr(i + 1, end - i - 1);
    if (name == "amp")
      text += '&';
    else if (name == "lt")
      text += '<';
    else if (name == "gt")
      text += '>';
    else if (name == "quot")
      text += '"';
    else if (name.size() > 1 && name.size() <= 8 && name[0] == '#' &&
             name.find_first_not_of("0123456789", 1) == std::string_view::npos) {
      const unsigned long code = std::stoul(std::string(name.substr(1)));
      if (code > 0x10FFFF) return std::nullopt;
      AppendUtf8(text, static_cast<char32_t>(code));
    } else {
      return std::nullopt;
    }
    i = end;
  }
  return text;
}

// A URL with its percent escapes replaced by the bytes they stand for; nothing when a
// "%" is not followed by two hexadecimal digits.
inline std::optional<std::string> WithoutPercentEscapes(std::string_view url) {
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      bytes += url[i];
      continue;
    }
    if (i + 2 >= url.size() || hex(url[i + 1]) < 0 || hex(url[i + 2]) < 0) return std::nullopt;
    bytes += static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2]));
    i += 2;
  }
  return bytes;
}

// One line of an index as a browser reads it.
struct IndexLine {
  std::string date;     // the display date, references undone
  std::string address;  // the link's target, references undone, percent escapes kept
  std::string name;     // the bytes of the file name the link opens
  std::string text;     // the text the link shows, in UTF-8
  bool operator==(const IndexLine&) const = default;
};

// The parts of `line` (without its CR LF); nothing when it is no line of an index.
inline std::optional<IndexLine> ReadIndexLine(std::string_view line) {
  constexpr std::string_view kOpening = " <a href=\"", kMiddle = "\">", kClose = "</a><br>";
  const std::size_t opening = line.find(kOpening);
  if (opening == std::string_view::npos || !line.ends_with(kClose)) return std::nullopt;
  const std::size_t target = opening + kOpening.size();
  const std::size_t middle = line.find(kMiddle, target);
  if (middle == std::string_view::npos || middle + kMiddle.size() > line.size() - kClose.size()) {
    return std::nullopt;
  }
  const auto date = WithoutReferences(line.substr(0, opening));
  const auto address = WithoutReferences(line.substr(target, middle - target));
  const auto text = WithoutReferences(
      line.substr(middle + kMiddle.size(), line.size() - kClose.size() - middle - kMiddle.size()));
  if (!date || !address || !text) return std::nullopt;
  const auto name = WithoutPercentEscapes(*address);
  if (!name) return std::nullopt;
  return IndexLine{*date, *address, *name, *text};
}

// The lines of an index file's contents, each ended by CR LF; nothing when any part
// of it is no line.
inline std::optional<std::vector<IndexLine>> ReadIndexLines(std::string_view page) {
  std::vector<IndexLine> lines;
  for (std::size_t start = 0; start < page.size();) {
    const std::size_t end = page.find("\r\n", start);
    if (end == std::string_view::npos) return std::nullopt;
    const auto line = ReadIndexLine(page.substr(start, end - start));
    if (!line) return std::nullopt;
    lines.push_back(*line);
    start = end + 2;
  }
  return lines;
}

// The name of the file that the link of `line` opens; "" when it is no line.
inline std::string LinkedName(std::string_view line) {
  const auto read = ReadIndexLine(line);
  return read ? read->name : std::string();
}

// The names of the files that the lines of an index file's contents link to, in order.
inline std::vector<std::string> ListedNames(std::string_view page) {
  std::vector<std::string> names;
  for (std::size_t start = 0, end; (end = page.find("\r\n", start)) != std::string_view::npos;
       start = end + 2) {
    names.push_back(LinkedName(page.substr(start, end - start)));
  }
  return names;
}
