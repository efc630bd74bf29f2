/*
 * Implements one conversion-list row. ListPending gives a pending row its file name and extension.
 * FillFromProbe then fills the entry, length, frame size and thumbnail from the probe's record and
 * report, and SetProfile or ApplyProfile set the codec choices that EstimateSize turns into a
 * shown size. Setters that alter the view end in Changed, which calls OnChanged only while quiet_
 * is zero, so FillFromProbe raises quiet_ around its nested calls and reports once. The Build*
 * methods hand the entry to the task builder, preferring the probed file name over the listed
 * path.
 */
#include "jobs/list_item.h"

#include <QCoreApplication>
#include <cmath>
#include <cstring>

#include "jobs/catalogue_language.h"
#include "jobs/entry_values.h"
#include "jobs/pf_tools.h"
#include "jobs/task_builder.h"
#include "profiles/profile_entities.h"
#include "profiles/split_text.h"

namespace corvell {

namespace {

// The end marker for every ExtractValue read in this file.
constexpr char kLineEnd[] = "\r\n";

std::string BaseName(const std::string& path) {
  // Only '/' separates here, so a path without one comes back whole as its own base name.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a file name with every dot removed.
std::string ExtWithoutDots(const std::string& name) {
  // Everything from the last dot with dots dropped: "clip.tar.mp4" gives "mp4", while "clip." and
  // "clip" both give an empty extension.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext;
  for (char c : name.substr(dot)) {
    if (c != '.') ext += c;
  }
  return ext;
}

// The number before the first K, or `fallback` when there is none or it is negative.
int64_t KiloBits(const std::string& text, int64_t fallback) {
  const std::optional<int> kbit = KbitFromText(text);
  return kbit && *kbit >= 0 ? *kbit : fallback;
}

bool LooksLikeFrameSize(const std::string& item) {
  return TFrameSize::Parse(item).has_value();
}

}  // namespace

bool LetterboxRect(int sw, int sh, const TRect& target, TRect& drawn) {
  const int dw = target.Right - target.Left, dh = target.Bottom - target.Top;
  // The product is taken in 64 bits so large sizes cannot overflow; on false, `drawn` is left as
  // it was.
  if (int64_t(sw) * sh <= 0 || dw <= 0 || dh <= 0) return false;
  const double rx = double(sw) / dw, ry = double(sh) / dh;
  drawn = target;
  // The side with the larger ratio fills the target: 1920x1080 into 200x200 gives rx 9.6 and ry
  // 5.4, drawn height 112.5, bands of 43.75 rounded to 44, so Top+44 and Bottom-44.
  if (rx >= ry) {
    const int g = int(std::nearbyint((dh - sh / rx) / 2));
    drawn.Top += g;
    drawn.Bottom -= g;
  } else {
    const int g = int(std::nearbyint((dw - sw / ry) / 2));
    drawn.Left += g;
    drawn.Right -= g;
  }
  return true;
}

std::string VideoSizeFromReport(const std::string& report) {
  const std::vector<std::string> items =
      SplitDelimitedText(TPFTools::ExtractValue(report, ": Video: ", kLineEnd));
  // The third item is tried first; otherwise the first item anywhere in the line that parses as a
  // frame size is taken.
  if (items.size() >= 3 && LooksLikeFrameSize(items[2])) return items[2];
  for (const std::string& item : items) {
    if (LooksLikeFrameSize(item)) return item;
  }
  return {};
}

TListItem::TListItem() = default;
TListItem::~TListItem() = default;

void TListItem::Changed() {
  // quiet_ counts open batches; while any is open, changes go unreported and the outermost caller
  // reports once.
  if (OnChanged && quiet_ == 0) OnChanged(*this);
}

void TListItem::Log(const std::string& line) {
  if (OnLog) OnLog(line);
}

void TListItem::ListPending(const std::string& file) {
  info_.FilePath = file;
  info_.FileName = BaseName(file);
  // Stays set until FillFromProbe, ProbeFailed or SourceMissing clears it.
  info_.ProbePending = true;
  view_.SourceName = info_.FileName;
  view_.Ext = ExtWithoutDots(info_.FileName);
  Changed();
}

void TListItem::FillFromProbe(const TRowProbe& probe) {
  // The row's frame redraws once, when everything is in.
  ++quiet_;
  record_ = probe.Record;
  info_.ProbePending = false;
  // A re-probed row no longer shows an earlier failure.
  view_.ProbeError.clear();
  FillFromReport(record_.FileName, record_.InfoText, record_.Info.Duration);
  info_.Source = record_.Source;
  // A picture stored on its side is converted upright (the engine turns it first), so the
  // original size, the crop's margins and the watermark's place refer to the upright size.
  const int rotation = record_.FirstVideoRotation;
  // The VideoSize written by FillFromReport is replaced by the size's Turned text only for 90 or
  // 270 degrees.
  if (const auto size = SourceFrameSize(info_); size && (rotation == 90 || rotation == 270)) {
    info_.VideoSize = size->Turned().Text();
  }
  // A decode error wins over a bitmap error; with either one the row keeps no new thumbnail.
  if (record_.VideoStreamCount > 0) {
    if (!probe.DecodeError.empty()) {
      Log(QCoreApplication::translate("TListItem", "***解码出现错误: %1")
              .arg(QString::fromStdString(probe.DecodeError))
              .toStdString());
    } else if (!probe.BitmapError.empty()) {
      Log(QCoreApplication::translate("TListItem", "***添加到位图失败, 错误: %1")
              .arg(QString::fromStdString(probe.BitmapError))
              .toStdString());
    } else {
      TakeThumbnail(probe.Thumbnail);
    }
  }
  // A profile given before the probe ran (a restored entry, or one picked meanwhile) is
  // estimated against the duration now known.
  if (info_.Profile) EstimateSize();
  // The batch closes before the single report, so OnChanged fires exactly once for the whole fill.
  --quiet_;
  Changed();
}

void TListItem::ProbeFailed(const std::string& error) {
  info_.ProbePending = false;
  view_.ProbeError = error;
  Changed();
}

void TListItem::ShowSavedLength(const std::string& durationText) {
  // An empty text keeps the length already shown.
  if (durationText.empty()) return;
  view_.Length = durationText;
  Changed();
}

void TListItem::SourceMissing() {
  info_.ProbePending = false;
  // Sets both the state text and the probe error, and clears ProbePending so nothing waits for a
  // probe.
  view_.Statu = QCoreApplication::translate("TListItem", "源文件不存在").toStdString();
  view_.ProbeError = QCoreApplication::translate("TListItem", "源文件不存在: %1")
                         .arg(QString::fromStdString(info_.FilePath))
                         .toStdString();
  Changed();
}

void TListItem::TakeThumbnail(const TBitmap& thumbnail) {
  // An empty picture keeps the previous thumbnail and HasThumbnail as they were.
  if (thumbnail.Empty()) return;
  {
    // The canvas lock is held over the resize and copy, so no other holder of it sees a
    // half-written picture.
    std::lock_guard canvas(thumbnail_.Canvas());
    thumbnail_.SetSize(thumbnail.Width(), thumbnail.Height(), thumbnail.BitsPerPixel());
    std::memcpy(thumbnail_.Bits(), thumbnail.Bits(),
                size_t(thumbnail.Stride()) * size_t(thumbnail.Height()));
  }
  // No Changed here; the caller reports.
  view_.HasThumbnail = true;
}

void TListItem::FillFromReport(const std::string& fileName, const std::string& report,
                               int64_t duration) {
  info_.InfoText = report;
  info_.FilePath = fileName;
  info_.FileName = BaseName(fileName);
  view_.SourceName = info_.FileName;
  view_.Ext = ExtWithoutDots(info_.FileName);
  duration_ = duration;
  // With duration -1 the previous length text stays; the formatted time is cut to eight
  // characters.
  if (duration >= 0) {
    info_.DurationText = TPFTools::FormatTime(duration).substr(0, 8);
    view_.Length = info_.DurationText;
  }
  info_.FormatName = TPFTools::ExtractValue(report, "Format Name:", kLineEnd);
  info_.FileSizeText = TPFTools::ExtractValue(report, "File Size:", kLineEnd);
  // A report with no video line keeps the earlier VideoSize.
  if (report.find(": Video: ") != std::string::npos) {
    info_.VideoSize = VideoSizeFromReport(report);
  }
  Changed();
}

void TListItem::ApplyProfile(const TProfile* profile) {
  if (!profile) return;
  // Where the profile names no default choice of a kind, the entry keeps what it has of it.
  TEntryValues values = info_.Values();
  const TVideoCodc* video = info_.VideoCodc;
  const TAudioCodc* audio = info_.AudioCodc;
  for (const auto& choice : profile->VideoCodecs) {
    // Matched by name against the default; the first match wins.
    if (choice->Name != profile->DefaultVCodec) continue;
    video = choice.get();
    TakeVideoChoice(values, *video);
    break;
  }
  for (const auto& choice : profile->AudioCodecs) {
    if (choice->Name != profile->DefaultACodec) continue;
    audio = choice.get();
    TakeAudioChoice(values, *audio);
    // Taking an audio default also resets the volume to 100.
    values.Volume = 100;
    break;
  }
  // The extension is always the profile's, even when neither default matched.
  values.Ext = profile->ExtName;
  SetProfile(profile, video, audio, values);
}

namespace {

// The choice whose own bit rate stands for "default": the entry's when the profile offers it,
// else the profile's last.
template <class Codec>
const Codec* BitrateChoice(const std::vector<std::unique_ptr<Codec>>& choices,
                           const Codec* chosen) {
  // Compared by pointer, so a choice that is not in this profile's list falls back to its last
  // choice; an empty list gives null, and EstimateSize then leaves "default" bitrates as they are.
  for (const auto& choice : choices) {
    if (choice.get() == chosen) return chosen;
  }
  return choices.empty() ? nullptr : choices.back().get();
}

}  // namespace

void TListItem::SetProfile(const TProfile* profile, const TVideoCodc* video,
                           const TAudioCodc* audio, const TEntryValues& values) {
  if (!profile) return;
  info_.Profile = profile;
  info_.VideoCodc = video;
  info_.AudioCodc = audio;
  // The values are written whole, not merged with what the entry had.
  info_.Values() = values;
  lastVideo_ = BitrateChoice(profile->VideoCodecs, video);
  lastAudio_ = BitrateChoice(profile->AudioCodecs, audio);
  info_.Metadata = profile->Metadata.get();
  const bool english = CatalogueInEnglish();
  view_.ProfileHint = profile->DisplayDesc(english) + "\n" + profile->DisplayFullName(english);
  view_.ProfileName = profile->DisplayFullName(english);
  EstimateSize();
  Changed();
}

void TListItem::SetState(int state, int percent) {
  // Every state change ends the kept-work look that ShowKeptWork set.
  keptShown_ = false;
  switch (state) {
    case rsFinished:
      view_.Statu = QCoreApplication::translate("TListItem", "转换完成").toStdString();
      view_.GaugeVisible = false;
      view_.GaugePercent = percent;
      view_.ProfileEnabled = true;
      info_.Converting = false;
      break;
    case rsConverting:
      view_.Statu = QCoreApplication::translate("TListItem", "转换中...").toStdString();
      view_.GaugeVisible = true;
      view_.GaugePercent = percent;
      view_.ProfileEnabled = false;
      info_.Converting = true;
      break;
    // Paused and resumed change only the text; the gauge, profile control and Converting keep
    // their values.
    case rsPaused:
      view_.Statu = QCoreApplication::translate("TListItem", "暂停中").toStdString();
      break;
    case rsResumed:
      view_.Statu = QCoreApplication::translate("TListItem", "转换中...").toStdString();
      break;
    case rsStopped:
      view_.Statu = QCoreApplication::translate("TListItem", "已终止").toStdString();
      view_.GaugePercent = 0;
      view_.GaugeVisible = false;
      view_.ProfileEnabled = true;
      info_.Converting = false;
      info_.Stopping = false;
      break;
    // Converting stays true while stopping; only rsStopped clears it together with Stopping.
    case rsStopping:
      view_.Statu = QCoreApplication::translate("TListItem", "正在终止...").toStdString();
      view_.GaugePercent = 0;
      view_.GaugeVisible = false;
      break;
    case rsWaiting:
      // The entry waits for its turn in the run: as good as converting, it keeps its profile.
      view_.Statu = QCoreApplication::translate("TListItem", "等待中").toStdString();
      view_.GaugePercent = 0;
      view_.GaugeVisible = false;
      view_.ProfileEnabled = false;
      info_.Converting = true;
      break;
    default:
      // An unknown state only raises a message: the view is untouched and nothing is reported.
      if (OnMessage) OnMessage(QCoreApplication::translate("TListItem", "发生错误!").toStdString());
      return;
  }
  Changed();
}

void TListItem::ShowKeptWork(int percent) {
  // Converting rows ignore this. ShowKeptWork(40) shows the stopped text with 40%; a later
  // ShowKeptWork(0) shows the plain stopped text after a stopped or failed run, and otherwise the
  // not-converted text.
  if (info_.Converting || (percent <= 0 && !keptShown_)) return;
  keptShown_ = percent > 0;
  if (keptShown_) {
    view_.Statu =
        QCoreApplication::translate("TListItem", "已终止 (%1%)").arg(percent).toStdString();
  } else if (runResult_ == TRunResult::Stopped || runResult_ == TRunResult::Failed) {
    view_.Statu = QCoreApplication::translate("TListItem", "已终止").toStdString();
  } else {
    view_.Statu = QCoreApplication::translate("TListItem", "未转换").toStdString();
  }
  Changed();
}

void TListItem::SetSelectedLook(bool selected, bool tell) {
  // An unchanged look does nothing and reports nothing.
  if (view_.Selected == selected) return;
  view_.Selected = selected;
  if (tell) Changed();
}

void TListItem::SetEffectLook(bool hasEffects) {
  view_.EffectImage = hasEffects ? 6 : 7;
  view_.EffectHint = (hasEffects ? QCoreApplication::translate("TListItem", "查看特效")
                                 : QCoreApplication::translate("TListItem", "编辑特效"))
                         .toStdString();
  EstimateSize();
  Changed();
}

int64_t TListItem::EstimateSize() {
  // The "default" text is replaced in the entry itself, not only in the estimate.
  if (info_.VBitrate == kDefault && lastVideo_) info_.VBitrate = lastVideo_->Bitrate;
  if (info_.ABitrate == kDefault && lastAudio_) info_.ABitrate = lastAudio_->Bitrate;
  const int64_t size = EstimatedBytes();
  view_.SizeC = TPFTools::FormatSize(size);
  Changed();
  return size;
}

int64_t TListItem::EstimatedBytes() const {
  // A text without a number before its K (or without a K) counts as no video.
  int64_t v = KiloBits(info_.VBitrate, 0) / 8;
  int64_t a = KiloBits(info_.ABitrate, 192) / 8;
  if (copyFitting_ && info_.Profile) {
    const TCopyDecision copy = DecideCopy(info_);
    // The source bit rate is divided by 1000 and then by 8, the same kbit/8 scale as KiloBits
    // gives.
    if (copy.Video.Copy) v = info_.Source.Video.BitRate / 1000 / 8;
    if (copy.Audio.Copy) a = info_.Source.Audio.BitRate / 1000 / 8;
  }

  int64_t seconds = 0;
  const TDurationEft* trim = info_.DurationEft.get();
  // Only an enabled trim counts; its length is truncated to whole seconds, and a non-positive one
  // gives 0 bytes.
  if (trim && trim->Enabled) {
    seconds = trim->Duration > 0 ? trim->Duration / 1000000 : 0;
  } else {
    // No trim, or one that was never applied: the whole source.
    seconds = duration_ > 0 ? duration_ / 1000000 : 0;
  }
  return (v + a) * seconds * 1024;
}

void TListItem::SetCopyFitting(bool on) {
  // An unchanged choice skips the estimate; an entry without a profile is not estimated.
  if (copyFitting_ == on) return;
  copyFitting_ = on;
  if (info_.Profile) EstimateSize();
}

TInputOptions TListItem::BuildInputOptions(TTaskBuildContext context) const {
  // The probed file name and its forced format take precedence; then the caller's SourceFile; then
  // the listed path.
  if (!record_.FileName.empty()) {
    context.SourceFile = record_.FileName;
    context.ForcedFormat = record_.ForcedFormat;
  } else if (context.SourceFile.empty()) {
    context.SourceFile = info_.FilePath;
  }
  return corvell::BuildInputOptions(info_, context);
}

TOutputOptions TListItem::BuildOutputOptions(TTaskBuildContext context) const {
  // The output side takes the probed file name but not the forced format.
  if (!record_.FileName.empty()) {
    context.SourceFile = record_.FileName;
  } else if (context.SourceFile.empty()) {
    context.SourceFile = info_.FilePath;
  }
  return corvell::BuildOutputOptions(info_, context);
}

}  // namespace corvell
