#include "settings/delimited_text.h"

namespace settings {
namespace {

// The walk goes byte by byte, which in UTF-8 is the same as character by
// character: every byte of a multibyte character is 0x80 or above, so none of
// them is ever taken for a comma, a quote or a blank, and an item never ends
// inside a character.
bool isBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> SplitDelimitedText(std::string_view value) {
  std::vector<std::string> items;
  const std::size_t n = value.size();
  std::size_t pos = 0;
  const auto skipBlanks = [&] {
    while (pos < n && isBlank(value[pos])) ++pos;
  };

  skipBlanks();
  while (pos < n) {
    std::string item;
    if (value[pos] == '"') {
      ++pos;
      while (pos < n) {
        if (value[pos] == '"') {
          if (pos + 1 < n && value[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;  // the closing quote
          break;
        }
        item += value[pos++];
      }
    } else {
      const std::size_t start = pos;
      while (pos < n && value[pos] != ',' && !isBlank(value[pos])) ++pos;
      item.assign(value.substr(start, pos - start));
    }
    items.push_back(std::move(item));

    skipBlanks();
    if (pos < n && value[pos] == ',') {
      if (pos == n - 1) items.emplace_back();
      ++pos;
      skipBlanks();
    }
  }
  return items;
}

}  // namespace settings
