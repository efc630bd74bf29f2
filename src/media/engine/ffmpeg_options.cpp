// The records' fields applied to a task, and the typed setters behind them.
#include <cmath>
#include <ctime>

#include "media/engine/ffmpeg.h"

namespace corvell {

// Each numeric setter ignores values at or below its limit, so a zero field in a record leaves the
// earlier setting in place.
void TCustomFFmpeg::SetPacketSize(int value) {
  if (value > 0) SetGenericOption("packetsize", std::to_string(value));
}

void TCustomFFmpeg::SetMuxRate(int value) {
  if (value > 0) SetGenericOption("muxrate", std::to_string(value));
}

void TCustomFFmpeg::SetMuxDelay(float seconds) {
  if (seconds > 0) muxMaxDelay = seconds;
}

void TCustomFFmpeg::SetMuxPreload(float seconds) {
  if (seconds > 0) muxPreload = seconds;
}

// Volume accepts 0, unlike the other setters, which need a positive value.
void TCustomFFmpeg::SetAudioVolume(int value) {
  if (value >= 0) audioVolume = value;
}

void TCustomFFmpeg::SetAudioChannels(int value) {
  if (value > 0) audioChannels = value;
}

void TCustomFFmpeg::SetAudioSampleRate(int value) {
  if (value > 0) audioSampleRate = value;
}

void TCustomFFmpeg::SetAudioBitrate(int value) {
  if (value > 0) SetOption("ab", std::to_string(value));
}

void TCustomFFmpeg::SetAudioBitrateTolerance(int value) {
  if (value > 0) SetGenericOption("abt", std::to_string(value));
}

void TCustomFFmpeg::SetGopSize(int value) {
  if (value > 0) SetGenericOption("g", std::to_string(value));
}

void TCustomFFmpeg::SetVideoBitrate(int value) {
  if (value > 0) SetOption("vb", std::to_string(value));
}

void TCustomFFmpeg::SetVideoMaxRate(int value) {
  if (value > 0) SetGenericOption("maxrate", std::to_string(value));
}

void TCustomFFmpeg::SetVideoMinRate(int value) {
  if (value > 0) SetGenericOption("minrate", std::to_string(value));
}

void TCustomFFmpeg::SetVideoBitrateTolerance(int value) {
  if (value > 0) SetGenericOption("bt", std::to_string(value));
}

void TCustomFFmpeg::SetVideoBufferSize(int value) {
  if (value > 0) SetGenericOption("bufsize", std::to_string(value));
}

// Each side goes through the named-option overload with its own option name.
void TCustomFFmpeg::SetCrop(int top, int bottom, int left, int right) {
  SetCrop("croptop", top);
  SetCrop("cropbottom", bottom);
  SetCrop("cropleft", left);
  SetCrop("cropright", right);
}

// kNoTime leaves the current start time. Any other value, including 0, replaces it.
void TCustomFFmpeg::SetStartTime(int64_t microseconds) {
  if (microseconds != kNoTime) startTime = microseconds;
}

// The recording time also becomes the total duration, which OpenInput later raises if an input's
// container duration is longer.
void TCustomFFmpeg::SetRecordingTime(int64_t microseconds) {
  if (microseconds == kNoTime) return;
  recordingTime = microseconds;
  totalDuration = microseconds;
}

void TCustomFFmpeg::SetTimestamp(double dateTime) {
  // Negative and non-finite values are ignored, and 0 stores the current time in seconds.
  if (dateTime < 0 || !std::isfinite(dateTime)) return;
  if (dateTime == 0) {
    recTimestamp = int64_t(std::time(nullptr));
    return;
  }
  // The day count is local standard time; `timezone` is its offset west of UTC in seconds.
  tzset();
  // Days are scaled by 86400 seconds, so half a day adds 43200. Adding the west-of-UTC offset
  // turns local standard seconds into UTC seconds.
  double seconds = (dateTime - 25569.0) * 86400.0 + double(::timezone);
  // The bound keeps the rounded value inside int64_t range before llround converts it.
  if (std::fabs(seconds) < 9.2e18) recTimestamp = std::llround(seconds);
}

void TCustomFFmpeg::AddMetadata(const std::string& key, const std::string& value) {
  metadata.emplace_back(key, value);
}

void TCustomFFmpeg::SetHookBitsPixel(int bits) {
  // Any other depth, including 0, falls back to 24 bits.
  hookBitsPixel = (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) ? bits : 24;
}

void TCustomFFmpeg::ApplyInputOptions(const TInputOptions& o) {
  // The option text is applied first, so the record's own fields below override anything it set
  // for the same settings.
  ApplyOptionText(o.ExtOptions, true);
  if (o.FileFormat.empty()) {
    fileFormat.clear();
  } else {
    SetOption("f", o.FileFormat);
  }
  SetStartTime(o.StartTime);
  // A negative id leaves the current selection; 0 clears it, because OpenInput treats 0 as no
  // program.
  if (o.ProgramId >= 0) optProgramId = o.ProgramId;
}

void TCustomFFmpeg::ApplyOutputOptions(const TOutputOptions& o) {
  SetOption("f", o.FileFormat);
  SetPacketSize(o.PacketSize);
  SetMuxRate(o.MuxRate);
  SetMuxDelay(o.MuxDelay);
  SetMuxPreload(o.MuxPreload);
  // The disable flags are only ever set here, so once an output disables a stream type, later
  // records do not re-enable it.
  if (o.DisableAudio) audioDisable = true;
  SetAudioVolume(o.AudioVolume);
  SetAudioChannels(o.AudioChannels);
  SetAudioSampleRate(o.AudioSampleRate);
  SetAudioBitrate(o.AudioBitrate);
  SetAudioBitrateTolerance(o.AudioBitrateTolerance);
  if (!o.AudioLanguage.empty()) audioLanguage = o.AudioLanguage;
  // Sync methods and input sync are assigned unconditionally, so each record replaces them even
  // with zero.
  audioSyncMethod = o.AudioSync;
  if (!o.AudioTag.empty()) SetOption("atag", o.AudioTag);
  if (o.DisableVideo) videoDisable = true;
  if (!o.FrameRate.empty()) SetOption("r", o.FrameRate);
  if (!o.FrameAspectRatio.empty()) SetOption("aspect", o.FrameAspectRatio);
  SetCrop(o.CropTop, o.CropBottom, o.CropLeft, o.CropRight);
  SetGopSize(o.GopSize);
  SetVideoBitrate(o.VideoBitrate);
  SetVideoMaxRate(o.VideoMaxRate);
  SetVideoMinRate(o.VideoMinRate);
  SetVideoBitrateTolerance(o.VideoBitrateTolerance);
  SetVideoBufferSize(o.VideoBufferSize);
  videoSyncMethod = o.VideoSync;
  if (!o.VideoTag.empty()) SetOption("vtag", o.VideoTag);
  if (!o.VideoLanguage.empty()) videoLanguage = o.VideoLanguage;
  if (o.DisableSubtitle) subtitleDisable = true;
  if (!o.SubtitleLanguage.empty()) subtitleLanguage = o.SubtitleLanguage;
  inputSync = o.InputSync;
  if (o.CopyTimestamps) copyTs = true;
  // The output start time goes into the same `startTime` that the next OpenInput seeks to and then
  // resets.
  SetStartTime(o.StartTime);
  SetRecordingTime(o.RecordingTime);
  SetTimestamp(o.Timestamp);
  if (o.Year > 0) AddMetadata("year", std::to_string(o.Year));
  if (o.Track > 0) AddMetadata("track", std::to_string(o.Track));
  // Each non-empty text is appended as a new metadata pair, so applying a record twice adds the
  // pairs twice.
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &o.Title},     {"author", &o.Author}, {"copyright", &o.Copyright},
      {"comment", &o.Comment}, {"album", &o.Album},   {"genre", &o.Genre}};
  for (const auto& [key, value] : texts) {
    if (!value->empty()) AddMetadata(key, *value);
  }
}

void TCustomFFmpeg::ApplyTargetOptions(const TOutputOptions& o) {
  static const char* const kTypes[] = {"", "vcd", "svcd", "dvd"};
  // Only targets 1 to 3 select an entry of kTypes; any other value applies no target. A norm of 1
  // is pal, 2 is ntsc, and anything else is auto, while the fallback is pal only for 1.
  if (o.Target < 1 || o.Target > 3) return;
  const char* norm = o.TargetNorm == 1 ? "pal" : o.TargetNorm == 2 ? "ntsc" : "auto";
  ApplyTarget(kTypes[o.Target], norm, o.TargetFallbackNorm == 1 ? "pal" : "ntsc");
}

}  // namespace corvell
