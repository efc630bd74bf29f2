#include "jobs/list_keeper.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "jobs/conversion_list.h"
#include "jobs/entry_values.h"
#include "jobs/output_file.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"
#include "profiles/profile_entities.h"

namespace corvell {

namespace {

class TListKeeperText {
  Q_DECLARE_TR_FUNCTIONS(TListKeeper)
};

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

TSavedState SavedStateOf(const TListItem& row) {
  if (row.Info().Converting) return TSavedState::Converting;
  switch (row.RunResult()) {
    case TRunResult::Stopped:
      return TSavedState::Stopped;
    case TRunResult::Failed:
      return TSavedState::Failed;
    default:
      return TSavedState::New;
  }
}

template <typename T>
const T* ChoiceNamed(const std::vector<std::unique_ptr<T>>& choices, const std::string& name) {
  for (const auto& choice : choices) {
    if (choice->Name == name) return choice.get();
  }
  return nullptr;
}

// The saved entry's profile, codec choices and own values, given to its row at once: each value
// as it was saved where the saved list gives a usable one, else its codec choice's (a choice the
// catalogue no longer has is its profile's default one).
void RestoreProfile(TListItem& row, const TProfile& profile, const TSavedEntry& e,
                    std::vector<std::string>& problems) {
  const TVideoCodc* video = ChoiceNamed(profile.VideoCodecs, e.VideoChoice);
  if (!video) video = ChoiceNamed(profile.VideoCodecs, profile.DefaultVCodec);
  const TAudioCodc* audio = ChoiceNamed(profile.AudioCodecs, e.AudioChoice);
  if (!audio) audio = ChoiceNamed(profile.AudioCodecs, profile.DefaultACodec);
  TEntryValues values;
  if (video) TakeVideoChoice(values, *video);
  if (audio) TakeAudioChoice(values, *audio);
  values.Volume = 100;
  values.Ext = profile.ExtName;
  if (e.Values) {
    for (size_t i = 0; i < kEntryFields.size(); ++i) {
      if (e.ValuesLeftOut & (1u << i)) continue;
      kEntryFields[i].Take(values, kEntryFields[i].Text(*e.Values));
    }
    // The profile decides the container: an extension it does not write is refused, as
    // corvell-cli refuses it.
    const auto& exts = profile.ExtNames;
    if (std::find(exts.begin(), exts.end(), values.Ext) == exts.end()) {
      problems.push_back(TListKeeperText::tr("%1: ext=\"%2\" 不是转换方案 \"%3\" 的扩展名, 改用 %4")
                             .arg(Q(e.Source), Q(values.Ext), Q(e.ProfileId), Q(profile.ExtName))
                             .toStdString());
      values.Ext = profile.ExtName;
    }
  }
  row.SetProfile(&profile, video, audio, values);
}

}  // namespace

TListKeeper::TListKeeper(TConversionList& list, TPfDataAdapter& adapter, std::string path,
                         TWrite write, std::chrono::milliseconds interval)
    : list_(list),
      adapter_(adapter),
      path_(std::move(path)),
      write_(std::move(write)),
      interval_(interval),
      alive_(std::make_shared<bool>(true)) {
  // The first change is written at once.
  lastWrite_ = std::chrono::steady_clock::now() - interval_;
  due_.setSingleShot(true);
  QObject::connect(&due_, &QTimer::timeout, [this] { Snapshot(); });
  more_.setSingleShot(true);
  more_.setInterval(0);
  QObject::connect(&more_, &QTimer::timeout, [this] { TakeSome(); });
  list_.OnSavedListChanged = [this](bool now) { Changed(now); };
  thread_ = std::thread([this] { Run(); });
}

TListKeeper::~TListKeeper() {
  list_.OnSavedListChanged = nullptr;
  Flush();
  *alive_ = false;
  {
    std::lock_guard g(lock_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TListKeeper::Log(const std::string& line) {
  adapter_.Log(line);
}

std::vector<TSavedEntry> TListKeeper::Entries() const {
  std::vector<TSavedEntry> entries;
  entries.reserve(list_.Rows().size());
  for (const auto& row : list_.Rows()) TakeEntry(*row, entries);
  return entries;
}

void TListKeeper::TakeEntry(const TListItem& row, std::vector<TSavedEntry>& entries) {
  const TMediaInfo& info = row.Info();
  // A finished entry is done with; one converted again is kept while it converts.
  if (row.RunResult() == TRunResult::Finished && !info.Converting) return;
  TSavedEntry& e = entries.emplace_back();
  e.Source = info.FilePath;
  e.State = SavedStateOf(row);
  if (e.State == TSavedState::Converting) e.PartialOutput = row.PartialOutput();
  e.VideoSize = info.VideoSize;
  e.DurationText = info.DurationText;
  e.FormatName = info.FormatName;
  e.FileSizeText = info.FileSizeText;
  if (info.Profile) {
    e.ProfileId = info.Profile->UniqueId;
    if (info.VideoCodc) e.VideoChoice = info.VideoCodc->Name;
    if (info.AudioCodc) e.AudioChoice = info.AudioCodc->Name;
    e.Values = info.Values();
  }
  if (info.DurationEft) e.Trim = *info.DurationEft;
  if (info.CropEft) e.Crop = *info.CropEft;
  if (info.WaterMarkEft) e.Watermark = *info.WaterMarkEft;
}

void TListKeeper::RemovePartial(const std::string& partial) {
  if (RegularFileSize(partial) < 0) return;  // gone already, or not a plain file
  // The saved list is only a file: whatever it names, only a file shaped like one of the list's
  // partial outputs is ever removed.
  if (!IsPartialOutputName(partial)) {
    Log(TListKeeperText::tr("***%1 不是未完成的输出文件, 未删除").arg(Q(partial)).toStdString());
    return;
  }
  if (::unlink(partial.c_str()) == 0) {
    Log(TListKeeperText::tr("已删除上次未完成的输出文件 %1 (转换在程序结束时中断, 文件不能播放)")
            .arg(Q(partial))
            .toStdString());
  }
}

int TListKeeper::Restore() {
  // A save that a crash cut short left its temporary file; the list itself is whole.
  ::unlink((path_ + ".tmp").c_str());
  const TSavedListRead read = ReadSavedList(path_);
  std::vector<std::string> problems = read.Problems;
  bool keep = read.KeepCopy;

  std::vector<std::string> files;
  for (const TSavedEntry& e : read.Entries) {
    // An output cut short by the end of the program cannot be played.
    if (e.State == TSavedState::Converting && !e.PartialOutput.empty()) {
      RemovePartial(e.PartialOutput);
    }
    files.push_back(e.Source);
  }
  // The entries a run did not finish: the work kept for them shows.
  std::vector<TListItem*> unfinished;
  const auto setUp = [&](TListItem& row, size_t index) {
    const TSavedEntry& e = read.Entries[index];
    if (e.State != TSavedState::New) unfinished.push_back(&row);
    TMediaInfo& info = row.Info();
    // What the probe found last time, shown until the file is probed again.
    info.VideoSize = e.VideoSize;
    info.DurationText = e.DurationText;
    info.FormatName = e.FormatName;
    info.FileSizeText = e.FileSizeText;
    row.ShowSavedLength(e.DurationText);
    if (!e.ProfileId.empty()) {
      const TProfile* profile = adapter_.FindProfile(e.ProfileId);
      if (!profile) {
        keep = true;
        problems.push_back(
            TListKeeperText::tr("%1: 转换方案 \"%2\" 不在方案目录中, 请重新选择转换方案")
                .arg(Q(e.Source), Q(e.ProfileId))
                .toStdString());
      } else {
        const size_t named = problems.size();
        RestoreProfile(row, *profile, e, problems);
        keep = keep || problems.size() != named;
      }
    }
    if (e.Trim) info.DurationEft = std::make_unique<TDurationEft>(*e.Trim);
    if (e.Crop) info.CropEft = std::make_unique<TCropEft>(*e.Crop);
    if (e.Watermark) info.WaterMarkEft = std::make_unique<TWarterMarkEft>(*e.Watermark);
    if (HasEffects(info)) row.SetEffectLook(true);
    // An entry that was converting when the program ended was not converted.
    if (e.State == TSavedState::Stopped || e.State == TSavedState::Failed) {
      row.SetState(rsStopped, 0);
      row.SetRunResult(e.State == TSavedState::Failed ? TRunResult::Failed : TRunResult::Stopped);
    }
  };
  const size_t restored = list_.RestoreRows(files, setUp).size();
  list_.ShowKeptWork(unfinished);

  if (keep) {
    const std::string bad = path_ + ".bad";
    if (::rename(path_.c_str(), bad.c_str()) == 0) {
      Log(TListKeeperText::tr("***上次保存的转换列表 %1 有无法读取的部分, 原文件保留为 %2:")
              .arg(Q(path_), Q(bad))
              .toStdString());
    } else {
      Log(TListKeeperText::tr("***上次保存的转换列表 %1 有无法读取的部分:")
              .arg(Q(path_))
              .toStdString());
    }
  } else if (!problems.empty()) {
    Log(TListKeeperText::tr("***上次保存的转换列表 %1 无法读取:").arg(Q(path_)).toStdString());
  }
  for (const std::string& problem : problems) Log("***" + problem);
  if (restored > 0) {
    Log(TListKeeperText::tr("从上次的转换列表恢复了 %1 项").arg(qint64(restored)).toStdString());
  }
  // The file follows the list as it came back (no partial files, nothing unreadable).
  if (restored > 0 || keep) Changed();
  return int(restored);
}

std::chrono::steady_clock::time_point TListKeeper::LastWrite() {
  std::lock_guard g(lock_);
  return lastWrite_;
}

int TListKeeper::Writes() const {
  std::lock_guard g(lock_);
  return writes_;
}

double TListKeeper::LastWriteMilliseconds() const {
  std::lock_guard g(lock_);
  return lastWriteMs_;
}

void TListKeeper::Changed(bool now) {
  if (now) {
    Flush();
    return;
  }
  if (changePending_ || !QCoreApplication::instance()) return;
  changePending_ = true;
  // A copy under way schedules the next write when it is handed over.
  if (!taking_.Active) ScheduleSnapshot();
}

void TListKeeper::ScheduleSnapshot() {
  // Once the interval since the last write has passed, and never before the changes made in
  // this turn of the event loop are all in: a burst of changes is one write.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(LastWrite() + interval_ -
                                                                 std::chrono::steady_clock::now());
  if (wait.count() > 0) {
    due_.start(int(std::min<std::chrono::milliseconds::rep>(wait.count(), INT32_MAX)));
    return;
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, alive = alive_] {
        if (*alive) Snapshot();
      },
      Qt::QueuedConnection);
}

void TListKeeper::Snapshot() {
  // Flush wrote it meanwhile, or the copy under way takes it up when it ends.
  if (!changePending_ || taking_.Active) return;
  changePending_ = false;
  taking_.Active = true;
  taking_.Restarts = 0;
  BeginTaking();
  TakeSome();
}

void TListKeeper::BeginTaking() {
  const auto& rows = list_.Rows();
  taking_.Rows.resize(rows.size());
  std::transform(rows.begin(), rows.end(), taking_.Rows.begin(),
                 [](const auto& row) { return row.get(); });
  taking_.Entries.clear();
  taking_.Entries.reserve(rows.size());
  taking_.Next = 0;
  taking_.Removals = list_.Removals();
}

void TListKeeper::TakeSome() {
  if (!taking_.Active) return;
  if (taking_.Removals != list_.Removals()) {
    ++taking_.Restarts;
    BeginTaking();
  }
  const size_t rows = taking_.Rows.size();
  const size_t end =
      taking_.Restarts >= kMostRestarts ? rows : std::min(rows, taking_.Next + kRowsATurn);
  for (; taking_.Next < end; ++taking_.Next)
    TakeEntry(*taking_.Rows[taking_.Next], taking_.Entries);
  if (taking_.Next < rows) {
    more_.start();
    return;
  }
  taking_.Active = false;
  {
    std::lock_guard g(lock_);
    entries_ = std::move(taking_.Entries);
  }
  taking_.Entries = {};
  wake_.notify_all();
  // Changes made while the rows were copied.
  if (changePending_) ScheduleSnapshot();
}

void TListKeeper::Flush() {
  changePending_ = false;
  due_.stop();
  // The copy under way is older than what is written here.
  more_.stop();
  taking_.Active = false;
  std::string text = SavedListText(Entries());
  std::string error;
  bool written = true;
  {
    std::lock_guard w(writeLock_);
    {
      // Whatever waits to be written is older than this.
      std::lock_guard g(lock_);
      entries_.reset();
    }
    written = WriteText(std::move(text), error);
  }
  if (!written) WriteFailed(error);
}

void TListKeeper::WriteFailed(const std::string& error) {
  if (error == lastError_) return;
  lastError_ = error;
  Log(TListKeeperText::tr("***无法保存转换列表 %1: %2").arg(Q(path_), Q(error)).toStdString());
}

bool TListKeeper::WriteText(std::string text, std::string& error) {
  // What the file holds is known by its text's hash: at a hundred thousand entries the text
  // itself is tens of megabytes.
  const size_t hash = std::hash<std::string>{}(text);
  if (hash == lastText_) return true;
  const bool written = write_(path_, text, error);
  // A failed write is tried again at the next change.
  if (written) {
    lastText_ = hash;
  } else {
    lastText_.reset();
  }
  // The interval counts from the last write, whether it worked or not.
  std::lock_guard g(lock_);
  lastWrite_ = std::chrono::steady_clock::now();
  ++writes_;
  return written;
}

void TListKeeper::WritePending() {
  std::lock_guard w(writeLock_);
  std::optional<std::vector<TSavedEntry>> entries;
  {
    std::lock_guard g(lock_);
    entries.swap(entries_);
  }
  if (!entries) return;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  const bool written = WriteText(SavedListText(*entries), error);
  {
    std::lock_guard g(lock_);
    lastWriteMs_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // The copy and its text are given back to the system: at a hundred thousand entries they are
  // a fifth of what the program holds.
  entries.reset();
  ReturnFreeMemory();
  if (!written) {
    PostToMainThread([this, alive = alive_, error] {
      if (*alive) WriteFailed(error);
    });
  }
}

void TListKeeper::Run() {
  std::unique_lock l(lock_);
  for (;;) {
    wake_.wait(l, [this] { return ending_ || entries_.has_value(); });
    if (ending_) return;
    l.unlock();
    WritePending();
    l.lock();
  }
}

}  // namespace corvell
