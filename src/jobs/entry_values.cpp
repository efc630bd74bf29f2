/*
 * Parses and checks the text values of a conversion entry: whole numbers, "WxH" frame sizes, "NK"
 * bit rates, frame rates, aspects, sample rates, channel counts, volume, and trim and crop ranges.
 * The lenient readers (WholeNumber, TFrameSize::Parse, KbitFromText) accept blanks and signs,
 * while the Check and Is functions accept only plain digits. Those checks back kEntryFields, a
 * table of twelve named fields, each with a getter and a validating setter over TEntryValues.
 * TakeVideoChoice and TakeAudioChoice copy a profile's codec choice into the values.
 */
#include "jobs/entry_values.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "jobs/media_info.h"
#include "profiles/profile_entities.h"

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

// Leading blanks and one sign are allowed, trailing blanks are not: " -12" gives -12, while "12 ",
// "", "+" and "1.5" give nullopt. A value beyond long long makes strtoll set ERANGE, which also
// gives nullopt.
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
  // A number outside int, such as "3000000000", yields the fallback, just as unparsable text does.
  if (!n || *n < INT_MIN || *n > INT_MAX) return fallback;
  return int(*n);
}

std::optional<TFrameSize> TFrameSize::Parse(std::string_view text) {
  // The text is split at its first 'x', and each side may carry blanks: "640 x 480" gives 640x480.
  // A second 'x' makes the height side fail, and zero or negative sides are rejected.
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
  // Each side is rounded down to even, at least 2: 641x1 becomes 640x2.
  return {std::max(Width / 2 * 2, 2), std::max(Height / 2 * 2, 2)};
}

std::optional<TFrameSize> SourceFrameSize(const TMediaInfo& entry) {
  return TFrameSize::Parse(entry.VideoSize);
}

const std::string& OutputFrameSizeText(const TMediaInfo& entry) {
  // kIgnoreMe as the output size means the source's own size is kept.
  return entry.VSize == kIgnoreMe ? entry.VideoSize : entry.VSize;
}

std::optional<int> KbitFromText(std::string_view text) {
  const size_t k = text.find('K');
  if (k == std::string_view::npos) return std::nullopt;
  // Only the text before the first 'K' counts, so "128K" gives 128 and BitrateFromText gives
  // 128000.
  const std::optional<long long> n = WholeNumber(text.substr(0, k));
  // The bit rate in bit/s must fit the engine's int.
  if (!n || *n < INT_MIN / 1000 || *n > INT_MAX / 1000) return std::nullopt;
  return int(*n);
}

int BitrateFromText(std::string_view text, int fallbackKbit) {
  // The fallback is in kbit/s as well and is multiplied in the same way.
  return KbitFromText(text).value_or(fallbackKbit) * 1000;
}

std::string KbitText(int kbit) {
  return std::to_string(kbit) + "K";
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A whole number of 1 to `maxDigits` digits without sign or leading zero, the whole text.
std::optional<long long> PlainWhole(std::string_view text, size_t maxDigits) {
  // A leading '0' rejects "0" itself too, so a zero count or rate never passes these checks.
  if (text.empty() || text.size() > maxDigits || text[0] == '0') return std::nullopt;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
  }
  return WholeNumber(text);
}

// Digits, optionally a point and more digits, the whole text; its value.
std::optional<double> PlainDecimal(std::string_view text) {
  size_t p = 0;
  while (p < text.size() && IsDigit(text[p])) ++p;
  // "" and ".5" fail here; "5." passes, since the digits after the point may be absent.
  if (p == 0) return std::nullopt;
  if (p < text.size() && text[p] == '.') {
    ++p;
    while (p < text.size() && IsDigit(text[p])) ++p;
  }
  if (p != text.size()) return std::nullopt;
  const std::string number(text);
  const double value = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TFrameSize> CheckFrameSize(std::string_view text) {
  const std::optional<TFrameSize> size = TFrameSize::Parse(text);
  // Comparing against Text() rejects blanks, signs and leading zeros that Parse would accept: "
  // 640x480" and "0640x480" both fail.
  if (!size || size->Text() != text || size->Width > 99999 || size->Height > 99999) {
    return std::nullopt;
  }
  return size;
}

std::optional<int> CheckKbit(std::string_view text) {
  if (text.empty() || text.back() != 'K') return std::nullopt;
  // From 1 to 6 digits before the 'K', so "999999K" passes and "0K" and "1000000K" fail.
  const std::optional<long long> kbit = PlainWhole(text.substr(0, text.size() - 1), 6);
  if (!kbit) return std::nullopt;
  return int(*kbit);
}

bool IsFrameRate(std::string_view text) {
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    const std::optional<double> rate = PlainDecimal(text);
    return rate && *rate > 0 && *rate <= 1000;
  }
  const std::optional<long long> num = PlainWhole(text.substr(0, slash), 9);
  const std::optional<long long> den = PlainWhole(text.substr(slash + 1), 9);
  // The rate num/den may be at most 1000, checked without dividing: "30000/1001" passes because
  // 30000 <= 1001000. Nine digits times 1000 still fits long long.
  return num && den && *num <= 1000 * *den;
}

bool IsAspect(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const std::optional<double> ratio = PlainDecimal(text);
    return ratio && *ratio > 0 && *ratio <= 100;
  }
  // Both sides need 1 to 5 digits and no leading zero, as in "16:9"; the ratio's size is not
  // checked.
  return PlainWhole(text.substr(0, colon), 5) && PlainWhole(text.substr(colon + 1), 5);
}

bool IsSampleRate(std::string_view text) {
  const std::optional<long long> hz = PlainWhole(text, 6);
  return hz && *hz <= 768000;
}

bool IsChannels(std::string_view text) {
  const std::optional<long long> channels = PlainWhole(text, 2);
  return channels && *channels <= 64;
}

bool IsVolume(long long percent) {
  return percent >= 0 && percent <= kMaxVolume;
}

bool IsPlainName(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !IsDigit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool TrimConvertsSomething(int64_t start, int64_t duration) {
  // Comparing duration against kLongestTrim - start avoids computing start + duration, which could
  // overflow; the subtraction is reached only once start <= kLongestTrim.
  return start >= 0 && duration > 0 && start <= kLongestTrim && duration <= kLongestTrim - start;
}

bool CropLeavesPicture(long double left, long double top, long double right, long double bottom) {
  for (long double margin : {left, top, right, bottom}) {
    // Also false for a margin that is not a number.
    if (!(margin >= 0 && margin <= 100)) return false;
  }
  // Opposite margins must leave some width and height: left 60 with right 40 sums to 100 and is
  // rejected.
  return left + right < 100 && top + bottom < 100;
}

namespace {

bool IsVideoSize(std::string_view text) {
  return text == kIgnoreMe || CheckFrameSize(text).has_value();
}

bool IsBitrate(std::string_view text) {
  return text == kDefault || CheckKbit(text).has_value();
}

bool IsAspectValue(std::string_view text) {
  return text == kIgnoreMe || IsAspect(text);
}

bool IsFrameRateValue(std::string_view text) {
  return text == kIgnoreMe || IsFrameRate(text);
}

bool IsZoom(std::string_view text) {
  const std::optional<double> zoom = PlainDecimal(text);
  // kIgnoreMe passes even though it is not a decimal.
  return text == kIgnoreMe || (zoom && *zoom > 0 && *zoom <= 100);
}

// Each setter either stores the text or returns false and leaves the field as it was. EmptyToo
// lets empty text clear the field, and Ext passes false, so an empty extension is refused.
template <std::string TEntryValues::*Field, bool (*Valid)(std::string_view), bool EmptyToo = true>
constexpr TEntryField TextField(const char* name) {
  return {name, [](const TEntryValues& v) { return v.*Field; },
          [](TEntryValues& v, std::string_view text) {
            if (!(EmptyToo && text.empty()) && !Valid(text)) return false;
            v.*Field = std::string(text);
            return true;
          }};
}

constexpr TEntryField VolumeField(const char* name) {
  return {name, [](const TEntryValues& v) { return std::to_string(v.Volume); },
          [](TEntryValues& v, std::string_view text) {
            // WholeNumber's leniency holds here, so " 50" is accepted and empty text is refused.
            const std::optional<long long> percent = WholeNumber(text);
            if (!percent || !IsVolume(*percent)) return false;
            v.Volume = int32_t(*percent);
            return true;
          }};
}

}  // namespace

// The names are the saved list's since its first version: files written then still load.
const std::array<TEntryField, 12> kEntryFields = {
    TextField<&TEntryValues::Ext, IsPlainName, false>("ext"),
    TextField<&TEntryValues::VCodec, IsPlainName>("vcodec"),
    TextField<&TEntryValues::VSize, IsVideoSize>("vsize"),
    TextField<&TEntryValues::VBitrate, IsBitrate>("vbitrate"),
    TextField<&TEntryValues::Aspect, IsAspectValue>("aspect"),
    TextField<&TEntryValues::FrameRate, IsFrameRateValue>("frame-rate"),
    TextField<&TEntryValues::Zoom, IsZoom>("zoom"),
    TextField<&TEntryValues::ACodec, IsPlainName>("acodec"),
    TextField<&TEntryValues::ABitrate, IsBitrate>("abitrate"),
    TextField<&TEntryValues::SampleRate, IsSampleRate>("sample-rate"),
    TextField<&TEntryValues::Channels, IsChannels>("channels"),
    VolumeField("volume"),
};

// Only the six video fields are overwritten; the audio fields, Ext and Volume keep their values.
void TakeVideoChoice(TEntryValues& values, const TVideoCodc& choice) {
  values.VCodec = choice.Codec;
  values.VSize = choice.Size;
  values.VBitrate = choice.Bitrate;
  values.Aspect = choice.Aspect;
  values.FrameRate = choice.FrameRate;
  values.Zoom = choice.Zoom;
}

// Only the four audio fields are overwritten, and the video fields stay as they were.
void TakeAudioChoice(TEntryValues& values, const TAudioCodc& choice) {
  values.ACodec = choice.Codec;
  values.ABitrate = choice.Bitrate;
  values.SampleRate = choice.SampleRate;
  values.Channels = choice.Channels;
}

}  // namespace corvell
