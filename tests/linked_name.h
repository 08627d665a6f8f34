// Reading an index line back: the name its link opens.
#pragma once

#include <string>
#include <string_view>

// A URL with its percent escapes replaced by the bytes they stand for.
inline std::string WithoutPercentEscapes(std::string_view url) {
  std::string bytes;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      bytes += static_cast<char>(std::stoi(std::string(url.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      bytes += url[i];
    }
  }
  return bytes;
}

// The name that the link of an index line opens: its target with the character
// references and then the percent escapes undone.
inline std::string LinkedName(std::string_view line) {
  const std::size_t start = line.find("href=\"") + 6;
  const std::string_view target = line.substr(start, line.find('"', start) - start);
  std::string unescaped;
  for (std::size_t i = 0; i < target.size(); ++i) {
    bool replaced = false;
    for (const auto& [reference, byte] : {std::pair<std::string_view, char>{"&amp;", '&'}, {"&lt;", '<'},
                                          {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}}) {
      if (target.substr(i, reference.size()) == reference) {
        unescaped += byte;
        i += reference.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) unescaped += target[i];
  }
  return WithoutPercentEscapes(unescaped);
}
