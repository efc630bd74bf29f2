#pragma once

// The entry's value texts as numbers. An entry keeps its values as the catalogue writes them
// ("1280x720", "768K", "44100"); everything that needs their numbers reads them here, and every
// text made from numbers is made here, so that each form is read and written one way.

#include <optional>
#include <string>
#include <string_view>

namespace corvell {

class TMediaInfo;

// A whole decimal number with optional leading blanks and sign and nothing after it; none for
// anything else or a number beyond 64 bits.
std::optional<long long> WholeNumber(std::string_view text);

// The whole text as an integer, or `fallback`.
int IntOrDefault(std::string_view text, int fallback);

// A picture's width and height, written "WxH".
struct TFrameSize {
  int Width = 0;
  int Height = 0;

  // "WxH" with blanks allowed around the numbers; none for anything else or a side that is not
  // positive.
  static std::optional<TFrameSize> Parse(std::string_view text);

  // "WxH" without blanks, as the entry and the engine's option hold it.
  std::string Text() const;
  // The picture turned a quarter round.
  TFrameSize Turned() const { return {Height, Width}; }
  // Each side made even (down, at least 2): 4:2:0 pictures have even sides.
  TFrameSize Even() const;
  bool IsEven() const { return Width % 2 == 0 && Height % 2 == 0; }

  bool operator==(const TFrameSize&) const = default;
};

// The source's frame size (VideoSize); none without video or for a size not read.
std::optional<TFrameSize> SourceFrameSize(const TMediaInfo& entry);

// The frame size text the entry's output gets: its own, or the source's when it has
// "ignore_me".
const std::string& OutputFrameSizeText(const TMediaInfo& entry);

// The kbit/s of a bit rate text: the number before its first letter K ("768K" is 768); none when
// there is no K or the text before it is not a whole number of at most int's range of bit/s.
std::optional<int> KbitFromText(std::string_view text);

// The bit rate text in bit/s: KbitFromText times 1000, or `fallbackKbit` times 1000.
int BitrateFromText(std::string_view text, int fallbackKbit);

// The entry's form of a bit rate: 768 is "768K".
std::string KbitText(int kbit);

}  // namespace corvell
