#include "jobs/entry_values.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "jobs/media_info.h"

namespace corvell {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<long long> WholeNumber(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && IsBlank(text[p])) ++p;
  size_t digits = p;
  if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
  if (digits >= text.size()) return std::nullopt;
  for (size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // strtoll wants a terminated text; the view may be a piece of a longer one.
  const std::string number(text.substr(p));
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(number.c_str(), &end, 10);
  if (errno != 0 || end != number.c_str() + number.size()) return std::nullopt;
  return value;
}

int IntOrDefault(std::string_view text, int fallback) {
  const std::optional<long long> n = WholeNumber(text);
  if (!n || *n < INT_MIN || *n > INT_MAX) return fallback;
  return int(*n);
}

std::optional<TFrameSize> TFrameSize::Parse(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<long long> w = WholeNumber(TrimEnd(text.substr(0, x)));
  const std::optional<long long> h = WholeNumber(TrimEnd(text.substr(x + 1)));
  if (!w || !h || *w <= 0 || *h <= 0 || *w > INT_MAX || *h > INT_MAX) return std::nullopt;
  return TFrameSize{int(*w), int(*h)};
}

std::string TFrameSize::Text() const {
  return std::to_string(Width) + "x" + std::to_string(Height);
}

TFrameSize TFrameSize::Even() const {
  return {std::max(Width / 2 * 2, 2), std::max(Height / 2 * 2, 2)};
}

std::optional<TFrameSize> SourceFrameSize(const TMediaInfo& entry) {
  return TFrameSize::Parse(entry.VideoSize);
}

const std::string& OutputFrameSizeText(const TMediaInfo& entry) {
  return entry.VSize == kIgnoreMe ? entry.VideoSize : entry.VSize;
}

std::optional<int> KbitFromText(std::string_view text) {
  const size_t k = text.find('K');
  if (k == std::string_view::npos) return std::nullopt;
  const std::optional<long long> n = WholeNumber(text.substr(0, k));
  // The bit rate in bit/s must fit the engine's int.
  if (!n || *n < INT_MIN / 1000 || *n > INT_MAX / 1000) return std::nullopt;
  return int(*n);
}

int BitrateFromText(std::string_view text, int fallbackKbit) {
  return KbitFromText(text).value_or(fallbackKbit) * 1000;
}

std::string KbitText(int kbit) {
  return std::to_string(kbit) + "K";
}

}  // namespace corvell
