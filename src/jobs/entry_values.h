#pragma once

// The entry's value texts as numbers. An entry keeps its values as the catalogue writes them
// ("1280x720", "768K", "44100"); everything that needs their numbers reads them here, and every
// text made from numbers is made here, so that each form is read and written one way.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvell {

class TMediaInfo;
struct TEntryValues;
class TVideoCodc;
class TAudioCodc;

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

// The checks of an entry's own values, one per kind of value, as the entry writes it: corvell-cli
// checks its options with them and the saved list the values it brings back, so that neither
// takes a value that the other refuses.

// An output frame size: "WxH" as the entry writes it (no blanks, signs or leading zeros), each
// side 1 to 99999.
std::optional<TFrameSize> CheckFrameSize(std::string_view text);
// A bit rate: kbit/s followed by K as the entry writes it ("768K"), 1 to 999999.
std::optional<int> CheckKbit(std::string_view text);
// A frame rate: frames per second as a number ("25", "29.97") or as a fraction of two whole
// numbers of up to 9 digits ("30000/1001"), above 0 and at most 1000.
bool IsFrameRate(std::string_view text);
// A display aspect: "W:H" of two whole numbers of 1 to 99999, or a number above 0 up to 100.
bool IsAspect(std::string_view text);
// A sample rate in Hz, 1 to 768000, and a count of channels, 1 to 64, as whole numbers.
bool IsSampleRate(std::string_view text);
bool IsChannels(std::string_view text);
// A volume in percent.
inline constexpr int kMaxVolume = 1000;
bool IsVolume(long long percent);
// The name of a codec or an extension: letters, digits, '_' and '-' only (a name that could lead
// an output out of its folder is none), at most 32 of them.
bool IsPlainName(std::string_view text);
// The longest time a trim mark may name, microseconds (a billion seconds).
inline constexpr int64_t kLongestTrim = int64_t(1'000'000'000) * 1'000'000;
// A trim that converts something: from `start` on, `duration` (above 0), within kLongestTrim.
bool TrimConvertsSomething(int64_t start, int64_t duration);
// A crop that leaves a picture: every margin a percentage of 0 to 100, left and right together
// and top and bottom together below 100.
bool CropLeavesPicture(long double left, long double top, long double right, long double bottom);

// One own value of an entry (TEntryValues) as the saved list holds it.
struct TEntryField {
  const char* Name;  // its attribute in the saved list
  std::string (*Text)(const TEntryValues&);
  // Takes the value from its text; false, changing nothing, for a text that is no value of this
  // field by the checks above. An empty text is a value of every text field (the catalogue
  // gives none); "ignore_me" and "default" are where the entry may hold them.
  bool (*Take)(TEntryValues&, std::string_view);
};

// Every own value of an entry, in the order of TEntryValues: the saved list writes and reads
// through this table alone.
extern const std::array<TEntryField, 12> kEntryFields;

// What an entry takes from a video codec choice: its codec and the choice's current size, bit
// rate, aspect, frame rate and zoom; from an audio codec choice: its codec and current bit rate,
// sample rate and channels. For the profile's defaults and the panes' codec lists alike.
void TakeVideoChoice(TEntryValues& values, const TVideoCodc& choice);
void TakeAudioChoice(TEntryValues& values, const TAudioCodc& choice);

}  // namespace corvell
