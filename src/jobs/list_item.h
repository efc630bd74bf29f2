#pragma once

// One row of the conversion list without its widgets: the entry of one source file, what the row
// shows (as texts and flags the row frame copies into its controls), its state changes, the size
// estimate and the building of its encoder task.

#include <QCoreApplication>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "jobs/media_info.h"
#include "jobs/row_probe.h"
#include "jobs/task_builder.h"
#include "media/base/bitmap.h"
#include "media/probe/probe_record.h"

namespace corvell {

// A rectangle by its edges, right and bottom exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// Where a sw x sh picture goes inside `target` keeping its proportions (bands above and below,
// or left and right, split evenly; a half pixel rounds to even). False for an empty picture or
// an empty target.
bool LetterboxRect(int sw, int sh, const TRect& target, TRect& drawn);

// The frame size in the probe's stream line of the first video stream: the third item after
// ": Video: " (comma- or blank-separated); when the codec text has more words than that, the
// first item shaped width x height. Empty when there is none.
std::string VideoSizeFromReport(const std::string& report);

// Row states.
// rsWaiting: the entry's task waits until the memory of a task that ends is free again.
enum TRowState {
  rsFinished = 0,
  rsConverting,
  rsPaused,
  rsResumed,
  rsStopped,
  rsStopping,
  rsWaiting
};

// How the entry's latest run ended; None while it never ran (or when it comes back from a saved
// list as never converted).
enum class TRunResult { None, Finished, Stopped, Failed };

// The texts and looks the row frame shows. The texts are the program's Chinese source texts,
// through the translation installed when they are set.
struct TRowView {
  std::string SourceName =
      QCoreApplication::translate("TListItem", "未知").toStdString();  // also its hint
  std::string Length = QCoreApplication::translate("TListItem", "[未知]").toStdString();
  std::string Statu = QCoreApplication::translate("TListItem", "未转换").toStdString();
  std::string Ext = QCoreApplication::translate("TListItem", "未知").toStdString();
  std::string SizeC = QCoreApplication::translate("TListItem", "未知").toStdString();
  std::string ProfileName =
      QCoreApplication::translate("TListItem", "请选择转换方案").toStdString();
  std::string ProfileHint = QCoreApplication::translate("TListItem", "选择转换方案").toStdString();
  bool GaugeVisible = false;
  int GaugePercent = 0;
  bool ProfileEnabled = true;
  bool Selected = false;  // "DRAGBAR" look, else "COLHEADER"
  int EffectImage = 7;
  std::string EffectHint = QCoreApplication::translate("TListItem", "编辑特效").toStdString();
  bool HasThumbnail = false;
  // Why the file could not be probed (it names the file); empty when it was, or is still to be.
  std::string ProbeError;
};

// A row exists before its file is probed: ListPending gives it the file's name and extension
// (and marks the entry ProbePending), FillFromProbe later fills in what the probe found. A row
// restored from a saved list is made the same way, its saved values (profile, codec values,
// effects) written into the entry right after ListPending: FillFromProbe writes only what the
// probe finds out about the file (the report's texts, the duration, the frame size, the
// thumbnail) and keeps the rest, and re-estimates the size of an entry that has a profile.
class TListItem {
 public:
  TListItem();
  ~TListItem();
  TListItem(const TListItem&) = delete;
  TListItem& operator=(const TListItem&) = delete;

  TMediaInfo& Info() { return info_; }
  const TMediaInfo& Info() const { return info_; }
  const std::string& Key() const { return info_.ItemName; }
  const TRowView& View() const { return view_; }
  // The first picture, fitted into the row's picture area; empty without one.
  const TBitmap& Thumbnail() const { return thumbnail_; }
  // What the probe reported; a record of a closed probe (numbers -1) until it has run.
  const TProbeRecord& Record() const { return record_; }
  bool ProbePending() const { return info_.ProbePending; }
  // The source duration the probe reported, microseconds; -1 when unknown.
  int64_t SourceDuration() const { return duration_; }
  // The output of the entry's last task: its final name, and the partial name it is written
  // under while the task runs (empty once the task has ended).
  const std::string& OutputFile() const { return outputFile_; }
  const std::string& PartialOutput() const { return partialOutput_; }
  void SetOutput(std::string outputFile, std::string partialOutput) {
    outputFile_ = std::move(outputFile);
    partialOutput_ = std::move(partialOutput);
  }
  TRunResult RunResult() const { return runResult_; }
  void SetRunResult(TRunResult result) { runResult_ = result; }

  // Something the row shows changed.
  std::function<void(TListItem&)> OnChanged;
  // A log line (through the data adapter) and a message box text.
  std::function<void(const std::string&)> OnLog;
  std::function<void(const std::string&)> OnMessage;

  // The row of `file` before its probe has run: its name and extension only.
  void ListPending(const std::string& file);
  // Fills the entry, the texts and the thumbnail from what the probe found (Outcome Described).
  void FillFromProbe(const TRowProbe& probe);
  // The file could not be probed for want of open files or memory: the row says why.
  void ProbeFailed(const std::string& error);
  // A row restored from a saved list, before its probe: the length its file had then.
  void ShowSavedLength(const std::string& durationText);
  // A restored row whose source file is gone: it stays and says so (the file may be on a drive
  // that is not mounted now), and is not probed.
  void SourceMissing();
  // The part of FillFromProbe that reads the probe's report; `duration` -1 when unknown.
  void FillFromReport(const std::string& fileName, const std::string& report, int64_t duration);

  // The profile becomes the entry's; its default codec choices' values are copied.
  void ApplyProfile(const TProfile* profile);
  // The profile, codec choices and own values become the entry's as they are given (an entry
  // brought back from the saved list); each is written once.
  void SetProfile(const TProfile* profile, const TVideoCodc* video, const TAudioCodc* audio,
                  const TEntryValues& values);
  // 0 finished, 1 converting (with percent), 2 paused, 3 resumed, 4 stopped, 5 stopping,
  // 6 waiting.
  void SetState(int state, int percent);
  // A row that is not converting shows how far the work kept for it has got (percent of its
  // pieces), which the next conversion goes on from; 0 shows its state as before.
  void ShowKeptWork(int percent);
  // `tell`: OnChanged hears of it (the list tells of many rows at once itself).
  void SetSelectedLook(bool selected, bool tell = true);
  void SetEffectLook(bool hasEffects);
  // Estimated output size in bytes (also shown); replaces "default" bitrates with the codec
  // choice's own. A stream that is copied counts with its own bit rate.
  int64_t EstimateSize();
  // The same estimate, from the bitrates as they are, shown nowhere.
  int64_t EstimatedBytes() const;
  // Whether streams that already fit are copied (the list's choice); re-estimates the size.
  void SetCopyFitting(bool on);
  bool CopyFitting() const { return copyFitting_; }

  TInputOptions BuildInputOptions(TTaskBuildContext context) const;
  TOutputOptions BuildOutputOptions(TTaskBuildContext context) const;

 private:
  void Changed();
  void Log(const std::string& line);
  void TakeThumbnail(const TBitmap& thumbnail);

  TMediaInfo info_;
  TRowView view_;
  TBitmap thumbnail_;
  TProbeRecord record_;
  int64_t duration_ = -1;
  int quiet_ = 0;  // > 0: changes are reported once, at the end
  std::string outputFile_;
  std::string partialOutput_;
  // The choices whose own bit rates stand for "default" in the size estimate.
  const TVideoCodc* lastVideo_ = nullptr;
  const TAudioCodc* lastAudio_ = nullptr;
  bool copyFitting_ = false;
  bool keptShown_ = false;  // the state shows the work kept for the next conversion
  TRunResult runResult_ = TRunResult::None;
};

}  // namespace corvell
