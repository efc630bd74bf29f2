#include "jobs/list_keeper.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "jobs/output_file.h"
#include "jobs/piece_work.h"
#include "jobs/scripted_encoder.h"
#include "media/base/main_thread.h"
#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

constexpr auto kDeadline = std::chrono::seconds(120);
// Long enough that no second write comes from the interval while a test runs: every write the
// tests count comes from a change, the first one, or a flush.
constexpr std::chrono::hours kNoSecondWrite{24};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class ListKeeperTest : public ::testing::Test {
 protected:
  ListKeeperTest() : adapter_(CORVELL_RUNTIME_DIR "/", &log_) {
    adapter_.SetOutputDir(out_.Path());
  }

  // A list as the window has it (background probes) or as corvell-cli has it (probes at once).
  std::unique_ptr<TConversionList> NewList(bool background = true) {
    auto encoder = std::make_unique<test::ScriptedEncoder>();
    encoder_ = encoder.get();
    auto list = std::make_unique<TConversionList>(adapter_, std::move(encoder));
    if (background) list->UseBackgroundProbes(2);
    return list;
  }

  // Writes through the atomic writer and counts the writes done.
  TListKeeper::TWrite CountingWrite() {
    return [this](const std::string& path, const std::string& text, std::string& error) {
      const bool written = WriteFileAtomically(path, text, error);
      ++writes_;
      return written;
    };
  }

  std::unique_ptr<TListKeeper> NewKeeper(TConversionList& list) {
    return std::make_unique<TListKeeper>(list, adapter_, listFile_, CountingWrite(),
                                         kNoSecondWrite);
  }

  const TProfile* Profile(const std::string& id) const {
    const TProfile* profile = adapter_.FindProfile(id);
    EXPECT_NE(profile, nullptr) << id;
    return profile;
  }

  // Runs the main-thread queue and the event loop, which starts the keeper's writes.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      WaitRound(std::chrono::milliseconds(10));
      QCoreApplication::processEvents();
    }
    return true;
  }

  std::string LogText() const {
    std::string text;
    for (const std::string& line : log_.lines) text += line + "\n";
    return text;
  }

  int argc_ = 1;
  char name_[8] = "test";
  char* argv_[1] = {name_};
  QCoreApplication app_{argc_, argv_};
  test::LogLines log_;
  TPfDataAdapter adapter_;
  test::TempDir out_{"keeper-out"};
  test::TempDir state_{"keeper-state"};
  std::string listFile_ = state_.File("list.xml");
  test::ScriptedEncoder* encoder_ = nullptr;
  std::atomic<int> writes_{0};
};

TEST_F(ListKeeperTest, EntriesOfEveryKindComeBackWithTheirProfileValuesEffectsAndOrder) {
  struct Kind {
    const char* name;
    const char* fixture;
    const char* profile;
    bool probed;  // before the list is saved
  };
  const Kind kinds[] = {
      {"video", test::kH264Aac, "zazi.h264.720p", true},
      {"audio only", test::kAudioMp3, "audio.mp3", true},
      {"not probed yet", test::kMpeg4Mp3Avi, "video.divx", false},
      {"rotated", test::kRotated90Mp4, "zazi.h264.480p", true},
  };
  std::vector<TSavedEntry> saved;
  {
    auto list = NewList();
    for (const Kind& kind : kinds) {
      if (kind.probed) list->AddFiles({test::FixturePath(kind.fixture)});
    }
    ASSERT_TRUE(WaitFor([&] { return list->ProbesPending() == 0; }));
    // Its probe is handed to a worker, but its result is not taken before the list is saved.
    list->AddFiles({test::FixturePath(kinds[2].fixture)});
    list->MoveUp(list->Rows().back().get());
    auto keeper = NewKeeper(*list);
    ASSERT_EQ(list->Rows().size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) {
      TListItem& row = *list->Rows()[i];
      ASSERT_EQ(row.ProbePending(), !kinds[i].probed) << kinds[i].name;
      // Picked for this row alone, as from the row's own button.
      ASSERT_TRUE(list->MakeCurrent(row.Key()));
      list->ApplyProfile(Profile(kinds[i].profile));
      TMediaInfo& e = row.Info();
      ASSERT_EQ(e.Profile, Profile(kinds[i].profile));
      // Values of the panes (each row its own) and all three effects.
      e.VBitrate = std::to_string(400 + 100 * i) + "K";
      e.ABitrate = "96K";
      e.Volume = 60 + int(i) * 20;
      e.DurationEft = std::make_unique<TDurationEft>(
          TDurationEft{true, 500'000 + int64_t(i), int32_t(3 + i), 1'000'000, 40});
      e.CropEft = std::make_unique<TCropEft>(TCropEft{true, 5, 6.5L, 7.25L + i, 8});
      TWarterMarkEft mark;
      mark.Enabled = i != 1;  // an effect set up and not applied comes back as well
      mark.Text = "水印 <" + std::to_string(i) + "> & \"x\"";
      mark.Left = 10;
      mark.Top = 20.5L;
      mark.FontName = "DejaVu Sans";
      mark.FontSize = 20;
      mark.FontColor = 0x00FF00;
      mark.FontStyle = fsItalic | fsUnderline;
      e.WaterMarkEft = std::make_unique<TWarterMarkEft>(mark);
      list->ShowEffectState(true);
    }
    saved = keeper->Entries();
    ASSERT_EQ(saved.size(), std::size(kinds));
    EXPECT_EQ(saved[3].VideoSize,
              std::to_string(test::kRotatedHeight) + "x" + std::to_string(test::kRotatedWidth));
    EXPECT_TRUE(saved[2].VideoSize.empty());
  }  // the keeper writes the list last, as at a normal exit

  auto list = NewList();
  auto keeper = NewKeeper(*list);
  EXPECT_EQ(keeper->Restore(), int(std::size(kinds)));
  EXPECT_THAT(LogText(), HasSubstr("从上次的转换列表恢复了 4 项"));
  // As it was saved, before a probe has run...
  EXPECT_EQ(keeper->Entries(), saved);
  for (const auto& row : list->Rows()) EXPECT_EQ(row->View().EffectImage, 6);
  // ...and after every row was probed again: the probed ones equal, the other filled in.
  ASSERT_TRUE(WaitFor([&] { return list->ProbesPending() == 0; }));
  const std::vector<TSavedEntry> probed = keeper->Entries();
  ASSERT_EQ(probed.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    if (kinds[i].probed) {
      EXPECT_EQ(probed[i], saved[i]);
      continue;
    }
    TSavedEntry filled = saved[i];
    filled.VideoSize = probed[i].VideoSize;
    filled.DurationText = probed[i].DurationText;
    filled.FormatName = probed[i].FormatName;
    filled.FileSizeText = probed[i].FileSizeText;
    EXPECT_EQ(probed[i], filled);
    EXPECT_EQ(probed[i].VideoSize,
              std::to_string(test::kVideoWidth) + "x" + std::to_string(test::kVideoHeight));
    EXPECT_FALSE(probed[i].DurationText.empty());
  }
  EXPECT_EQ(list->Rows()[0]->View().ProfileName, Profile("zazi.h264.720p")->DisplayFullName(false));
}

TEST_F(ListKeeperTest, RunsComeBackAsTheyEndedAndTheOutputACrashCutShortIsRemoved) {
  auto list = NewList(false);
  auto keeper = NewKeeper(*list);
  for (int i = 0; i < 4; ++i) list->AddFiles({test::FixturePath(test::kH264Aac)});
  // Selected in list order: row i gets task i.
  for (const auto& row : list->Rows()) list->RowClicked(row->Key(), ssCtrl, &row->Info());
  list->ApplyProfile(Profile("zazi.h264.720p"));
  const int before = writes_;
  list->ConvertSelected();
  ASSERT_TRUE(list->Busy());
  // Written before the tasks start: the file names every partial output they will write.
  EXPECT_EQ(writes_, before + 1);
  const TSavedListRead atStart = ReadSavedList(listFile_);
  ASSERT_EQ(atStart.Entries.size(), 4u);
  for (const TSavedEntry& e : atStart.Entries) {
    EXPECT_EQ(e.State, TSavedState::Converting);
    EXPECT_TRUE(IsPartialOutputName(e.PartialOutput)) << e.PartialOutput;
  }

  // Task 3 is still writing when the program dies.
  const std::string partial = list->Rows()[3]->PartialOutput();
  WriteText(partial, "half an output");
  encoder_->Terminate(0, true);
  encoder_->Terminate(1, false, true, "broken");
  encoder_->Terminate(2, false);
  const std::vector<TSavedEntry> running = keeper->Entries();
  ASSERT_EQ(running.size(), 3u);  // the finished one is done with
  EXPECT_EQ(running[0].State, TSavedState::Failed);
  EXPECT_EQ(running[1].State, TSavedState::Stopped);
  EXPECT_EQ(running[2].State, TSavedState::Converting);
  EXPECT_EQ(running[2].PartialOutput, partial);
  keeper.reset();  // the last write; then the process is gone
  encoder_->Terminate(3, false);
  encoder_->Terminate(-1, true);
  list.reset();
  WriteText(partial, "half an output");

  list = NewList(false);
  keeper = NewKeeper(*list);
  ASSERT_EQ(keeper->Restore(), 3);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_THAT(LogText(), HasSubstr(partial));
  const std::vector<TSavedEntry> back = keeper->Entries();
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].State, TSavedState::Failed);
  EXPECT_EQ(back[1].State, TSavedState::Stopped);
  EXPECT_EQ(back[2].State, TSavedState::New);
  EXPECT_EQ(list->Rows()[0]->View().Statu, "已终止");
  EXPECT_EQ(list->Rows()[2]->View().Statu, "未转换");
  for (const auto& row : list->Rows()) EXPECT_FALSE(row->Info().Converting);
}

TEST_F(ListKeeperTest, AFileThatCannotBeReadWhollyGivesWhatCanBeReadAndIsKeptAsBad) {
  TSavedEntry first;
  first.Source = test::FixturePath(test::kH264Aac);
  first.ProfileId = "zazi.h264.720p";
  TSavedEntry second;
  second.Source = test::FixturePath(test::kAudioMp3);
  const std::string whole = SavedListText({first, second});
  const size_t secondAt = whole.find("<entry", whole.find("</entry>"));
  TSavedEntry unknown = first;
  unknown.ProfileId = "no.such.profile";
  // A partial output that a hostile or damaged list names is not one of ours: it stays.
  const std::string precious = state_.Touch("precious.txt", "keep me");
  TSavedEntry hostile = second;
  hostile.State = TSavedState::Converting;
  hostile.PartialOutput = precious;
  std::string newer = whole;
  newer.replace(newer.find("version=\"1\"", newer.find("<corvell-list")), 11, "version=\"9\"");
  newer.insert(newer.find("</corvell-list>"), "<queue-options parallel=\"3\"></queue-options>\n");

  struct Case {
    const char* name;
    std::string text;
    int restored;
    bool bad;
  };
  const Case cases[] = {
      {"whole", whole, 2, false},
      {"cut inside the second entry", whole.substr(0, secondAt + 20), 1, true},
      {"cut before any entry", whole.substr(0, whole.find("<entry") + 3), 0, true},
      {"not a list at all", "{ not: xml }", 0, true},
      {"written by a newer corvell", newer, 2, true},
      {"an unknown profile id", SavedListText({unknown, second}), 2, true},
      {"a partial output that is not ours", SavedListText({first, hostile}), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.Clear();
    state_.Touch("precious.txt", "keep me");
    WriteText(listFile_, c.text);
    // A save that a crash cut short left its temporary file: it is not the list.
    WriteText(listFile_ + ".tmp", whole.substr(0, 50));
    log_.lines.clear();
    auto list = NewList(false);
    auto keeper = NewKeeper(*list);
    EXPECT_EQ(keeper->Restore(), c.restored);
    EXPECT_EQ(int(list->Rows().size()), c.restored);
    EXPECT_FALSE(fs::exists(listFile_ + ".tmp"));
    EXPECT_EQ(fs::exists(listFile_ + ".bad"), c.bad);
    if (c.bad) {
      EXPECT_EQ(ReadText(listFile_ + ".bad"), c.text);
      EXPECT_THAT(LogText(), HasSubstr(listFile_ + ".bad"));
    }
    EXPECT_EQ(ReadText(precious), "keep me");
    // The list as it came back is saved again, readable throughout.
    keeper->Flush();
    const TSavedListRead again = ReadSavedList(listFile_);
    EXPECT_FALSE(again.KeepCopy);
    EXPECT_EQ(int(again.Entries.size()), c.restored);
  }
  // The unknown profile is named, and its entry came back without one.
  state_.Clear();
  WriteText(listFile_, SavedListText({unknown}));
  log_.lines.clear();
  auto list = NewList(false);
  auto keeper = NewKeeper(*list);
  ASSERT_EQ(keeper->Restore(), 1);
  EXPECT_THAT(LogText(), HasSubstr("no.such.profile"));
  EXPECT_EQ(list->Rows()[0]->Info().Profile, nullptr);
}

TEST_F(ListKeeperTest, RestoredValuesThatCorvellCliWouldRefuseAreNamedAndTakenFromTheProfile) {
  const TProfile& profile = *Profile("zazi.h264.720p");
  const TVideoCodc& video = *profile.VideoCodecs.front();
  TSavedEntry e;
  e.Source = test::FixturePath(test::kH264Aac);
  e.ProfileId = profile.UniqueId;
  e.VideoChoice = video.Name;
  TEntryValues values;
  values.Ext = "avi";  // not one of the profile's
  values.VCodec = video.Codec;
  values.VSize = "100000x100000";
  values.VBitrate = "999999999K";
  values.FrameRate = "100000";
  values.ACodec = "aac";
  values.ABitrate = "96K";  // usable: kept
  values.SampleRate = "44100";
  values.Channels = "1";
  values.Volume = 150;
  e.Values = values;
  e.Crop = TCropEft{true, 60, 60, 60, 60};
  WriteText(listFile_, SavedListText({e}));

  auto list = NewList(false);
  auto keeper = NewKeeper(*list);
  ASSERT_EQ(keeper->Restore(), 1);
  const TMediaInfo& info = list->Rows()[0]->Info();
  EXPECT_EQ(info.Profile, &profile);
  EXPECT_EQ(info.VideoCodc, &video);
  EXPECT_EQ(info.Ext, profile.ExtName);
  EXPECT_EQ(info.VSize, video.Size);
  EXPECT_EQ(info.VBitrate, video.Bitrate);
  EXPECT_EQ(info.FrameRate, video.FrameRate);
  EXPECT_EQ(info.ABitrate, "96K");
  EXPECT_EQ(info.Channels, "1");
  EXPECT_EQ(info.Volume, 150);
  EXPECT_EQ(info.CropEft, nullptr);
  // Each value left out is named, and the file is kept beside the list.
  const std::string log = LogText();
  for (const char* named : {"vsize=\"100000x100000\"", "vbitrate=\"999999999K\"",
                            "frame-rate=\"100000\"", "ext=\"avi\"", "不会留下画面"}) {
    EXPECT_THAT(log, HasSubstr(named));
  }
  EXPECT_TRUE(fs::exists(listFile_ + ".bad"));
}

TEST_F(ListKeeperTest, AnEntryARunDidNotFinishComesBackShowingTheWorkKeptForIt) {
  const std::string source = test::FixturePath(test::kH264Aac);
  TPieceManifest m;
  m.Source.Path = source;
  m.Output = out_.File("h264_aac.mp4_(new)_ABCD.mp4");
  m.PieceCount = 3;
  m.Done = {0};
  fs::create_directories(WorkFolderName(m.Output));
  std::string error;
  ASSERT_TRUE(WriteManifest(WorkFolderName(m.Output), m, error)) << error;
  TSavedEntry stopped, fresh;
  stopped.Source = fresh.Source = source;
  stopped.State = TSavedState::Stopped;
  WriteText(listFile_, SavedListText({stopped, fresh}));

  auto list = NewList();
  list->SetResume(true);
  auto keeper = NewKeeper(*list);
  ASSERT_EQ(keeper->Restore(), 2);
  EXPECT_EQ(list->Rows()[0]->View().Statu, "已终止 (33%)");
  EXPECT_EQ(list->Rows()[1]->View().Statu, "未转换");
}

TEST_F(ListKeeperTest, ARowWhoseSourceIsGoneComesBackAndSaysSo) {
  TSavedEntry gone;
  gone.Source = out_.File("gone away.mp4");
  gone.ProfileId = "zazi.h264.720p";
  TSavedEntry there;
  there.Source = test::FixturePath(test::kH264Aac);
  WriteText(listFile_, SavedListText({gone, there}));
  auto list = NewList();
  auto keeper = NewKeeper(*list);
  ASSERT_EQ(keeper->Restore(), 2);
  ASSERT_TRUE(WaitFor([&] { return list->ProbesPending() == 0; }));
  ASSERT_EQ(list->Rows().size(), 2u);
  const TListItem& row = *list->Rows()[0];
  EXPECT_EQ(row.Info().FilePath, gone.Source);
  EXPECT_EQ(row.View().Statu, "源文件不存在");
  EXPECT_THAT(row.View().ProbeError, HasSubstr(gone.Source));
  EXPECT_FALSE(row.ProbePending());
  // It stays in the saved list: the file may be on a drive that is not there now.
  EXPECT_EQ(keeper->Entries().front().Source, gone.Source);
}

TEST_F(ListKeeperTest, AThousandFilesAreWrittenOnceAndABurstOfChangesOnceMore) {
  auto list = NewList();
  auto keeper = NewKeeper(*list);
  std::vector<std::string> names(1000, test::FixturePath(test::kAudioWav));
  list->AddFiles(names);
  ASSERT_TRUE(WaitFor([&] { return writes_ >= 1; }));
  EXPECT_EQ(ReadSavedList(listFile_).Entries.size(), 1000u);
  // A burst of changes, the main thread running its queue between them as the window does:
  // nothing more is written within the interval.
  for (int i = 0; i < 500; ++i) {
    list->RemoveRow(list->Rows().back().get());
    WaitRound(std::chrono::milliseconds(0));
  }
  EXPECT_EQ(writes_, 1);
  keeper->Flush();
  EXPECT_EQ(writes_, 2);
  keeper->Flush();  // nothing changed since
  EXPECT_EQ(writes_, 2);
  EXPECT_EQ(ReadSavedList(listFile_).Entries.size(), 500u);
}

TEST_F(ListKeeperTest, ChangesAfterTheFirstWriteAreWrittenWhenTheIntervalHasPassed) {
  auto list = NewList(false);
  // A short interval: the second write comes by itself, with every change made until then.
  TListKeeper keeper(*list, adapter_, listFile_, CountingWrite(), std::chrono::milliseconds(50));
  list->AddFiles({test::FixturePath(test::kAudioWav)});
  ASSERT_TRUE(WaitFor([&] { return writes_ == 1; }));
  list->AddFiles({test::FixturePath(test::kAudioMp3)});
  list->AddFiles({test::FixturePath(test::kH264Aac)});
  ASSERT_TRUE(WaitFor([&] { return writes_ == 2; }));
  EXPECT_EQ(ReadSavedList(listFile_).Entries.size(), 3u);
}

// Eight thousand rows are copied for a write a few thousand at a turn of the event loop; what
// changes between the turns is in the file in the end, and a row taken out meanwhile is never
// read (the sanitizers' run would see it).
TEST_F(ListKeeperTest, ALongListIsCopiedOverSeveralTurnsAndWhatChangesMeanwhileIsWrittenToo) {
  auto list = NewList(false);
  TListKeeper keeper(*list, adapter_, listFile_, CountingWrite(), std::chrono::milliseconds(0));
  const std::unique_ptr<TRowProbe> probe =
      list->ProbeOnProbingThread(test::FixturePath(test::kAudioWav));
  const size_t count = 2 * TListKeeper::kRowsATurn + 10;
  for (size_t i = 0; i < count; ++i) {
    list->AddProbed("/music/track " + std::to_string(i) + ".wav", *probe, {});
  }
  const auto sources = [](const std::vector<TSavedEntry>& entries) {
    std::vector<std::string> names;
    for (const TSavedEntry& e : entries) names.push_back(e.Source);
    return names;
  };
  const auto written = [&] { return sources(ReadSavedList(listFile_).Entries); };

  // The copy's first turn (the queued start of the write), then rows taken out and added.
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(keeper.Copying());
  list->RemoveRow(list->Rows().front().get());
  list->RemoveRow(list->Rows().back().get());
  list->AddProbed("/music/added.wav", *probe, {});
  ASSERT_TRUE(WaitFor([&] { return !keeper.Copying() && writes_ >= 1; }));
  ASSERT_TRUE(WaitFor([&] { return written() == sources(keeper.Entries()); }));
  EXPECT_EQ(written().size(), count - 1);

  // A row already copied changes while the rest is copied: a second write follows with it.
  list->MoveDown(list->Rows()[1].get());
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(keeper.Copying());
  TMediaInfo& first = list->Rows().front()->Info();
  first.DurationEft = std::make_unique<TDurationEft>();
  first.DurationEft->Enabled = true;
  first.DurationEft->Duration = 1000;
  list->EntryEdited();
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<TSavedEntry> entries = ReadSavedList(listFile_).Entries;
    return !entries.empty() && entries.front().Trim && entries.front().Trim->Duration == 1000;
  }));
  EXPECT_EQ(written(), sources(keeper.Entries()));
}

// The real engine converts in another process, which is killed in the middle of its run.
TEST_F(ListKeeperTest, AProcessKilledInTheMiddleOfARunRestartsWithItsRowsAndNoPartialOutput) {
  const std::string source = test::FixturePath(test::kLongH264Aac);
  const std::string listed = test::FixturePath(test::kAudioMp3);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execl(KEPT_RUN_HELPER, KEPT_RUN_HELPER, CORVELL_RUNTIME_DIR "/", listFile_.c_str(),
            out_.Path().c_str(), "zazi.h264.720p", source.c_str(), listed.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string said;
  pollfd wait{out[0], POLLIN, 0};
  while (said.find('\n') == std::string::npos && ::poll(&wait, 1, 120'000) > 0) {
    char buffer[512];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, size_t(n));
  }
  ::close(out[0]);
  const std::string prefix = "converting ";
  const bool converting = said.rfind(prefix, 0) == 0 && said.back() == '\n';
  const std::string partial =
      converting ? said.substr(prefix.size(), said.size() - prefix.size() - 1) : std::string();
  const bool written = converting && fs::exists(partial);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(converting) << said;
  ASSERT_TRUE(written) << partial;
  ASSERT_TRUE(WIFSIGNALED(status));

  auto list = NewList();
  auto keeper = NewKeeper(*list);
  ASSERT_EQ(keeper->Restore(), 2);
  EXPECT_EQ(list->Rows()[0]->Info().FilePath, source);
  EXPECT_EQ(list->Rows()[1]->Info().FilePath, listed);
  for (const auto& row : list->Rows()) {
    EXPECT_EQ(row->Info().Profile, Profile("zazi.h264.720p"));
    EXPECT_EQ(row->View().Statu, "未转换");
  }
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_THAT(LogText(), HasSubstr(partial));
  // Nothing of the run is left in the output folder, under any name.
  EXPECT_TRUE(fs::is_empty(out_.Path()));
}

}  // namespace
}  // namespace corvell
