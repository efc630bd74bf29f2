#include "jobs/task_builder.h"

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "jobs/pf_tools.h"
#include "profiles/profile_entities.h"

namespace corvell {

namespace {

// A whole decimal number with optional leading blanks and sign, nothing after it.
bool ParseInt(const std::string& text, long long& value) {
  size_t p = 0;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  size_t digits = p;
  if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
  if (digits >= text.size()) return false;
  for (size_t i = digits; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str() + p, &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Taken(const std::string& name, const TTaskBuildContext& context) {
  if (context.Reserved && context.Reserved->count(name)) return true;
  std::error_code ec;
  return std::filesystem::exists(name, ec) || ec.value() == EACCES;
}

// Gives up drawing after this many names: the engine then overwrites the last one.
constexpr int kMaxNameDraws = 100000;

// The longest name (in bytes) that the file systems corvell writes to accept for one folder entry.
constexpr size_t kMaxNameBytes = 255;

std::string OutputName(const TTaskBuildContext& context, const std::string& ext) {
  std::string folder = context.OutputDir;
  if (folder.empty() || folder.back() != '/') folder += '/';
  const std::string tail = "_(new)_XXXX" + ext;
  const std::string source = CutToBytes(
      BaseName(context.SourceFile), kMaxNameBytes > tail.size() ? kMaxNameBytes - tail.size() : 0);
  const std::string stem = folder + source + "_(new)_";
  std::string name;
  for (int i = 0; i < kMaxNameDraws; ++i) {
    name = stem + TPFTools::RandomName4() + ext;
    if (!Taken(name, context)) break;
  }
  if (context.Reserved) context.Reserved->insert(name);
  return name;
}

}  // namespace

std::string CutToBytes(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t end = maxBytes;
  // Continuation bytes of UTF-8 (10xxxxxx) never begin a character: back up to one that does.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool SplitFrameSize(const std::string& size, int& width, int& height) {
  const size_t x = size.find('x');
  if (x == std::string::npos) return false;
  long long w = 0, h = 0;
  std::string ws = size.substr(0, x), hs = size.substr(x + 1);
  while (!hs.empty() && (hs.back() == ' ' || hs.back() == '\t')) hs.pop_back();
  while (!ws.empty() && (ws.back() == ' ' || ws.back() == '\t')) ws.pop_back();
  if (!ParseInt(ws, w) || !ParseInt(hs, h)) return false;
  if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return false;
  width = int(w);
  height = int(h);
  return true;
}

int BitrateFromText(const std::string& text, int fallback) {
  const size_t k = text.find('K');
  long long n = 0;
  if (k == std::string::npos || !ParseInt(text.substr(0, k), n) || n < INT_MIN / 1000 ||
      n > INT_MAX / 1000) {
    n = fallback;
  }
  return int(n * 1000);
}

int IntOrDefault(const std::string& text, int fallback) {
  long long n = 0;
  if (!ParseInt(text, n) || n < INT_MIN || n > INT_MAX) return fallback;
  return int(n);
}

int CropBand(int side, long double percent) {
  const long long cut = static_cast<long long>(side * percent / 100);
  return int(cut / 2 * 2);
}

TInputOptions BuildInputOptions(const TMediaInfo& entry, const TTaskBuildContext& context) {
  TInputOptions options = TPFTools::DefaultInputOptions();
  options.FileName = context.SourceFile;
  options.FileFormat = context.ForcedFormat;
  // A trim that was never applied holds no times worth using.
  if (entry.DurationEft && entry.DurationEft->Enabled) {
    options.StartTime = entry.DurationEft->StartTime;
  }
  return options;
}

TOutputOptions BuildOutputOptions(const TMediaInfo& entry, const TTaskBuildContext& context) {
  TOutputOptions o = TPFTools::DefaultOutputOptions();
  const std::string ext = "." + entry.Ext;

  o.AudioChannels = IntOrDefault(entry.Channels, 2);
  o.AudioSampleRate = IntOrDefault(entry.SampleRate, 22050);
  o.AudioVolume = entry.Volume * 256 / 100;

  o.FrameSize = entry.VSize == kIgnoreMe ? entry.VideoSize : entry.VSize;
  // Every video encoder of the catalogue codes 4:2:0 pictures, whose sides must be even.
  if (int w = 0, h = 0; SplitFrameSize(o.FrameSize, w, h) && (w % 2 || h % 2)) {
    const std::string even =
        std::to_string(std::max(w / 2 * 2, 2)) + "x" + std::to_string(std::max(h / 2 * 2, 2));
    if (context.Log) {
      context.Log(QCoreApplication::translate("TTaskBuilder",
                                              "%1: 画面大小 %2 改为 %3 (编码器要求宽和高为偶数)")
                      .arg(QString::fromStdString(entry.FileName),
                           QString::fromStdString(o.FrameSize), QString::fromStdString(even))
                      .toStdString());
    }
    o.FrameSize = even;
  }
  if (entry.Aspect != kIgnoreMe) o.FrameAspectRatio = entry.Aspect;
  if (entry.FrameRate != kIgnoreMe) o.FrameRate = entry.FrameRate;

  o.VideoBitrate = BitrateFromText(entry.VBitrate, 200);
  o.AudioBitrate = BitrateFromText(entry.ABitrate, 64);

  o.VideoCodec = entry.VCodec;
  o.AudioCodec = entry.ACodec;

  const std::string profile = entry.Profile ? entry.Profile->Name : std::string();
  if (o.VideoCodec == "libx264") {
    o.VideoPreset = "libx264-default";
    // The encoder needs a frame rate: the entry's own choice where it has one, else 30.
    if (o.FrameRate.empty()) o.FrameRate = "30";
  } else if (profile == "DivX") {
    o.VideoTag = "DIVX";
  } else if (profile == "MPEG-2" || profile == "MPEG-1") {
    o.FrameRate = "25";
    o.TargetNorm = 1;
    o.TargetFallbackNorm = 1;
  } else if (ext == ".rm") {
    o.FrameRate.clear();
    o.AudioCodec.clear();
  }

  // Substring tests: a piece of one of these extensions matches too.
  if (std::string(".vob.vcd.svcd.dvd.mpg").find(ext) != std::string::npos) {
    // The disc profiles write ".mpg" files, which players recognise; their name still selects
    // the disc target, as the old disc extensions do.
    if (ext == ".vcd" || profile == "VCD") o.Target = 1;
    if (ext == ".svcd" || profile == "SVCD") o.Target = 2;
    if (ext == ".dvd" || profile == "DVD") o.Target = 3;
    const std::string choice = entry.VideoCodc ? entry.VideoCodc->Name : std::string();
    if (choice == "NTSC") o.TargetNorm = o.TargetFallbackNorm = 2;
    if (choice == "PAL") o.TargetNorm = o.TargetFallbackNorm = 1;
  } else if (std::string(".flv.swf").find(ext) != std::string::npos) {
    o.VideoCodec.clear();
  }

  // A profile without video choices makes audio files: without this the container's default
  // video codec would carry the source's pictures into them (H.264 in .m4a, PNG in .mp3).
  // Nor do subtitles belong in them.
  if (entry.Profile && !entry.VideoCodc) o.DisableVideo = o.DisableSubtitle = true;

  // The MP4 family names no subtitle codec of its own: without one a text track would go in as
  // an unreadable data track. Timed text is what their players show.
  static const std::set<std::string> kTimedTextContainers = {".mp4", ".m4v", ".mov", ".3gp",
                                                             ".3g2"};
  if (!o.DisableSubtitle && kTimedTextContainers.count(ext)) o.SubtitleCodec = "mov_text";

  // A codec choice that names a level is made for a device that plays H.264 up to that level in
  // Main profile; the default preset would give High profile (the 8x8 transform).
  if (o.VideoCodec == "libx264" && entry.VideoCodc && !entry.VideoCodc->Level.empty()) {
    o.ExtOptions += "flags2=-dct8x8<CRLF>level=" + entry.VideoCodc->Level + "<CRLF>";
  }

  if (entry.DurationEft && entry.DurationEft->Enabled) {
    o.RecordingTime = entry.DurationEft->Duration;
  }

  // A hook costs a conversion to a bitmap and back for every picture: it is switched on only
  // where its handler can change the picture. The input hook's handler draws nothing; the
  // output hook's draws the watermark.
  o.VideoInputHook = false;
  o.VideoOutputHook = entry.WaterMarkEft && entry.WaterMarkEft->Enabled;
  o.AudioHook = false;

  o.FileName = OutputName(context, ext);

  // The engine crops the decoded source picture before it scales, so the bands are shares of
  // the source frame.
  if (entry.CropEft) {
    int w = 0, h = 0;
    if (SplitFrameSize(entry.VideoSize, w, h)) {
      o.CropTop = CropBand(h, entry.CropEft->Top);
      o.CropBottom = CropBand(h, entry.CropEft->Bottom);
      o.CropLeft = CropBand(w, entry.CropEft->Left);
      o.CropRight = CropBand(w, entry.CropEft->Right);
    } else if (context.Log) {
      context.Log(
          QCoreApplication::translate("TTaskBuilder",
                                      "***%1: 画面大小 \"%2\" 不是 宽x高, 裁剪效果未使用")
              .arg(QString::fromStdString(entry.FileName), QString::fromStdString(entry.VideoSize))
              .toStdString());
    }
  }
  return o;
}

}  // namespace corvell
