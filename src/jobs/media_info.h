#pragma once

// One conversion list entry: what the probe found out about the source file, the profile chosen
// for it with the entry's own working copies of the profile's values, its run flags and its
// effects. Plain data: the list, its rows, the panes and the effects editor fill it; the task
// builder reads it.

#include <cstdint>
#include <memory>
#include <string>

#include "media/probe/source_record.h"

namespace corvell {

class TProfile;
class TVideoCodc;
class TAudioCodc;
class TMetadata;

// Trim; times in microseconds of the source's timeline.
class TDurationEft {
 public:
  bool Enabled = false;  // false while only a start or end mark has been set
  int64_t StartTime = 0;
  int32_t SelStart = 0;  // start mark on the effects editor's time bar
  int64_t Duration = 0;  // how much is converted from StartTime on
  int32_t SelEnd = 0;
  bool operator==(const TDurationEft&) const = default;
};

// Crop; each margin a percentage (0 to 100) of the source frame cut away on that side.
class TCropEft {
 public:
  bool Enabled = false;
  long double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TCropEft&) const = default;
};

enum TFontStyle : uint8_t {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};

// Text watermark.
class TWarterMarkEft {
 public:
  bool Enabled = false;
  std::string Text;
  long double Left = 0, Top = 0;  // top-left corner of the text, percent of the picture
  std::string FontName;           // empty: the default font
  int32_t FontSize = 0;           // points; 0: the default font
  uint32_t FontColor = 0;         // 0x00BBGGRR
  uint8_t FontStyle = 0;          // TFontStyle bits
  bool operator==(const TWarterMarkEft&) const = default;
};

// The font used when the effect names none (empty name or size 0).
inline constexpr char kDefaultWatermarkFont[] = "Tahoma";
inline constexpr int32_t kDefaultWatermarkFontSize = 18;
inline constexpr uint32_t kDefaultWatermarkColor = 0xFFFFFF;
inline constexpr uint8_t kDefaultWatermarkStyle = fsBold;

// The entry's own values: working copies of its profile's values that the panes may change per
// entry. One type wherever they go (the profile's defaults, the panes, the list, the saved list),
// with one table of its fields (kEntryFields, entry_values.h) by which the saved list writes and
// reads them, so that a field added here is saved and restored with the rest.
struct TEntryValues {
  std::string Ext;  // output extension without dot
  std::string VCodec;
  std::string VSize;      // output frame size, or "ignore_me"
  std::string VBitrate;   // kbit/s followed by K, or "default"
  std::string Aspect;     // or "ignore_me"
  std::string FrameRate;  // or "ignore_me"
  std::string Zoom;
  std::string ACodec;
  std::string ABitrate;  // or "default"
  std::string SampleRate;
  std::string Channels;
  int32_t Volume = 0;  // percent; 100 when a profile is applied
  bool operator==(const TEntryValues&) const = default;
};

class TMediaInfo : public TEntryValues {
 public:
  std::string ItemName;      // key of the entry: its row's name
  std::string FileName;      // source file name without folder
  std::string FilePath;      // full source path
  std::string FileSizeText;  // from the probe's report
  std::string FormatName;    // from the probe's report
  std::string InfoText;      // the probe's whole report
  std::string VideoSize;     // source frame size "WxH" as players show it; empty without video
  TSourceRecord Source;      // the probe's record of the streams a conversion takes
  const TProfile* Profile = nullptr;
  std::string DurationText;  // hh:mm:ss, when the probe knows the duration
  // The own values (Ext ... Volume) come from TEntryValues.
  TEntryValues& Values() { return *this; }
  const TEntryValues& Values() const { return *this; }
  const TVideoCodc* VideoCodc = nullptr;
  const TAudioCodc* AudioCodc = nullptr;
  const TMetadata* Metadata = nullptr;
  bool Stopping = false;    // a stop of all tasks was requested while this entry ran
  bool Converting = false;  // the entry's task is running
  // The entry's row is listed but its file not probed yet: only FileName and FilePath are known
  // of the source, and the panes wait for the rest.
  bool ProbePending = false;
  std::unique_ptr<TDurationEft> DurationEft;
  std::unique_ptr<TCropEft> CropEft;
  std::unique_ptr<TWarterMarkEft> WaterMarkEft;
};

// Whether the entry holds an effect, applied or not: its row then offers to show the effects
// rather than to edit new ones.
inline bool HasEffects(const TMediaInfo& entry) {
  return entry.DurationEft || entry.CropEft || entry.WaterMarkEft;
}

// Magic values of entry fields.
inline constexpr char kIgnoreMe[] = "ignore_me";  // do not set this option
inline constexpr char kDefault[] = "default";     // the codec choice's own bitrate

}  // namespace corvell
