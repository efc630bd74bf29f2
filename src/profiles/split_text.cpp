/*
 * Splits one catalogue attribute in a single forward scan, where each item is either quoted or
 * bare and may be followed by a comma.
 */
#include "profiles/split_text.h"

namespace corvell {

namespace {

constexpr char kDelimiter = ',';
constexpr char kQuote = '"';

// Bytes of UTF-8 sequences are above 0x7f and never count as blanks.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::vector<std::string> SplitDelimitedText(std::string_view text) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = text.size();
  auto skip_blanks = [&] {
    while (p < n && IsBlank(text[p])) ++p;
  };

  skip_blanks();
  while (p < n) {
    std::string item;
    if (text[p] == kQuote) {
      ++p;
      while (p < n) {
        if (text[p] == kQuote) {
          if (p + 1 < n && text[p + 1] == kQuote) {
            item += kQuote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != kDelimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));

    // The next text after an item need not be a comma, so "a b,c" gives a, b and c.
    skip_blanks();
    if (p < n && text[p] == kDelimiter) {
      ++p;
      skip_blanks();
      // "a," gives a and then an empty item.
      if (p == n) items.emplace_back();
    }
  }
  return items;
}

}  // namespace corvell
