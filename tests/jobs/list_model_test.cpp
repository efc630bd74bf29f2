/*
 * Checks that TListModel mirrors a TConversionList. Each test changes the list only through the
 * list's own calls, such as AddFiles, RowClicked, MoveUp/MoveDown, RemoveSelected and
 * ConvertSelected with a scripted encoder. It then compares the model's rows with the list's rows
 * and checks the exact notifications a view would get, which ModelRecorder turns into short texts.
 * The fixture builds the adapter, the list, the model and then the recorder, so every signal from
 * the first insertion onward is recorded. Tests call Take() to drop events they do not check. Role
 * data read through model indexes checks the texts, selection flags and gauge values a view shows.
 */
#include "jobs/list/list_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "jobs/scripted_encoder.h"
#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// What the model told its views, one text per notification.
class ModelRecorder {
 public:
  // Each connection uses the model as its context object, so Qt drops the connections when the
  // model is destroyed.
  explicit ModelRecorder(TListModel& model) {
    QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, &model,
        [this](const QModelIndex&, int first, int last) { Add("insert", first, last); });
    QObject::connect(
        &model, &QAbstractItemModel::rowsRemoved, &model,
        [this](const QModelIndex&, int first, int last) { Add("remove", first, last); });
    // The destination row is in the row numbers from before the move, so "move 2-2 to 1" means row
    // 2 went in front of row 1. A row moved down is therefore reported as the row below it moving
    // up.
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                     [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                       Add("move", first, last, to);
                     });
    // Only the rows of the top-left and bottom-right indexes are kept and the roles are ignored,
    // so a change to one row reads "change 1-1".
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged, &model,
        [this](const QModelIndex& a, const QModelIndex& b) { Add("change", a.row(), b.row()); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                     [this] { events.push_back("reset"); });
  }
  // Returns the recorded events and leaves the recorder empty, so the next check sees only what
  // follows.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
  std::vector<std::string> events;

 private:
  // Gives texts like "insert 2-4" or "move 5-5 to 4". The default of -1 leaves out the "to" part,
  // since a real destination row is never negative.
  void Add(const char* what, int first, int last, int to = -1) {
    std::string e = std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last);
    if (to >= 0) e += " to " + std::to_string(to);
    events.push_back(e);
  }
};

class ListModelTest : public ::testing::Test {
 protected:
  // out_ and log_ are declared before adapter_, so both exist when the adapter takes the log
  // pointer and the output folder.
  ListModelTest() : adapter_(CORVELL_RUNTIME_DIR "/", &log_) {
    adapter_.SetOutputDir(out_.Path());
    // The list owns the encoder; encoder_ is a raw pointer kept so tests can drive its tasks.
    auto encoder = std::make_unique<test::ScriptedEncoder>();
    encoder_ = encoder.get();
    list_ = std::make_unique<TConversionList>(adapter_, std::move(encoder));
    model_ = std::make_unique<TListModel>(*list_);
    recorder_ = std::make_unique<ModelRecorder>(*model_);
  }
  // If a test leaves a run going, the scripted encoder is told to end it before the list and model
  // are destroyed.
  ~ListModelTest() override {
    if (list_->Busy()) encoder_->Terminate(-1, true);
  }

  // Adds n copies of the same clip and returns every row of the list, not only the new ones.
  std::vector<TListItem*> AddClips(int n) {
    list_->AddFiles(std::vector<std::string>(size_t(n), test::FixturePath(test::kH264Aac)));
    return ListRows();
  }
  std::vector<TListItem*> ListRows() const {
    std::vector<TListItem*> rows;
    for (const auto& row : list_->Rows()) rows.push_back(row.get());
    return rows;
  }
  std::vector<TListItem*> ModelRows() const {
    std::vector<TListItem*> rows;
    // Reads the rows through model_->Row(i), so comparing with ListRows() proves the model keeps
    // the list's order.
    for (int i = 0; i < model_->rowCount(); ++i) rows.push_back(model_->Row(i));
    return rows;
  }
  // The selected flag of each model row, as a view reads it.
  std::string SelectedRoles() const {
    std::string flags;
    for (int i = 0; i < model_->rowCount(); ++i) {
      // One character per row: with only row 1 selected the text is ".x...".
      flags += model_->index(i).data(TListModel::SelectedRole).toBool() ? 'x' : '.';
    }
    return flags;
  }
  QVariant Data(TListItem* row, int role) const {
    return model_->index(model_->RowOf(row)).data(role);
  }
  const TProfile* Profile(const std::string& id) const {
    // Searches every category of the adapter's service by UniqueId. On a miss the test is marked
    // failed but goes on with nullptr.
    for (const auto& category : adapter_.Service().General.Categories()) {
      for (const auto& profile : category.Category->Profiles) {
        if (profile->UniqueId == id) return profile.get();
      }
    }
    ADD_FAILURE() << "no profile " << id;
    return nullptr;
  }
  bool Press(TListItem* row, unsigned shift = 0) {
    // The row's key, the shift state and its Info are passed as a click from the window would pass
    // them.
    return list_->RowClicked(row->Key(), shift, &row->Info());
  }

  test::TempDir out_;
  test::LogLines log_;
  TPfDataAdapter adapter_;
  test::ScriptedEncoder* encoder_ = nullptr;
  std::unique_ptr<TConversionList> list_;
  std::unique_ptr<TListModel> model_;
  std::unique_ptr<ModelRecorder> recorder_;
};

TEST_F(ListModelTest, BatchesArriveAsOneInsertionInTheListsOrderWithTheirTexts) {
  const std::vector<std::string> names = {test::FixturePath(test::kH264Aac),
                                          test::FixturePath(test::kNotMediaAvi),
                                          test::FixturePath(test::kAudioMp3)};
  list_->AddFiles(names);
  // Three names give a two-row insertion: the file that is not media gets no row.
  EXPECT_THAT(recorder_->Take(), ElementsAre("insert 0-1"));
  EXPECT_EQ(ModelRows(), ListRows());
  AddClips(3);
  // The new clips come after the existing rows, as one block 2-4.
  EXPECT_THAT(recorder_->Take(), ElementsAre("insert 2-4"));
  EXPECT_EQ(ModelRows(), ListRows());

  // Last to first: the audio file, then the clip.
  const QModelIndex audio = model_->index(0), video = model_->index(1);
  EXPECT_EQ(audio.data(TListModel::NameRole).toString(), "audio.mp3");
  EXPECT_EQ(audio.data(TListModel::FormatRole).toString(), "mp3");
  EXPECT_EQ(audio.data(TListModel::LengthRole).toString(), "00:00:03");
  EXPECT_FALSE(audio.data(TListModel::HasThumbnailRole).toBool());
  EXPECT_EQ(video.data(Qt::DisplayRole).toString(), "h264_aac.mp4");
  EXPECT_EQ(video.data(TListModel::StateRole).toString(), "未转换");
  EXPECT_EQ(video.data(TListModel::ProfileNameRole).toString(), "请选择转换方案");
  EXPECT_EQ(video.data(TListModel::KeyRole).toString().toStdString(), list_->Rows()[1]->Key());
  EXPECT_TRUE(video.data(TListModel::HasThumbnailRole).toBool());
  EXPECT_EQ(video.data(Qt::AccessibleTextRole).toString(), "h264_aac.mp4, 未转换");
  // Only rows 0-4 exist, so index 5 is invalid.
  EXPECT_FALSE(model_->index(5).isValid());
}

TEST_F(ListModelTest, SelectionIsTheListsAndEachPressChangesOnlyTheRowsItTouches) {
  const std::vector<TListItem*> r = AddClips(5);
  recorder_->Take();
  // Press, with its shift state, on a row -> the selected rows and the model rows that changed.
  const struct {
    int row;
    unsigned shift;
    const char* selected;
    std::vector<std::string> changes;
  } presses[] = {
      {1, 0, ".x...", {"change 1-1"}},
      {1, 0, ".x...", {}},  // the only selected row pressed again: nothing changes
      {3, ssShift, ".xxx.", {"change 1-1", "change 1-1", "change 2-2", "change 3-3"}},
      {2, ssCtrl, ".x.x.", {"change 2-2"}},
      {4, ssCtrl, ".x.xx", {"change 4-4"}},
      {0, 0, "x....", {"change 1-1", "change 3-3", "change 4-4", "change 0-0"}},
  };
  for (const auto& p : presses) {
    Press(r[size_t(p.row)], p.shift);
    EXPECT_EQ(SelectedRoles(), p.selected) << p.row;
    EXPECT_THAT(recorder_->Take(), ElementsAreArray(p.changes)) << p.row;
  }
  EXPECT_EQ(adapter_.CurrentItem(), &r[0]->Info());

  // The last row it selects (from the end; r0 was selected) becomes current.
  list_->SelectAll();
  EXPECT_EQ(SelectedRoles(), "xxxxx");
  EXPECT_EQ(adapter_.CurrentItem(), &r[1]->Info());
  list_->UnselectAll();
  EXPECT_EQ(SelectedRoles(), ".....");
  // Nine notifications: four for rows 1 to 4 turning on, since r0 was already selected, then five
  // for all rows turning off.
  EXPECT_EQ(recorder_->Take().size(), 9u);  // four rows on, then five off
}

TEST_F(ListModelTest, ALongSelectionIsOneChangeAndItsRemovalLeavesTheOtherRowsInOrder) {
  // Listed without waiting for their probes, whose results this test never takes; enough rows
  // that the removed ones are freed away from this thread.
  list_->UseBackgroundProbes(1);
  std::vector<std::string> names;
  for (int i = 0; i < 1500; ++i) names.push_back("/no/such/" + std::to_string(i) + ".mp3");
  list_->AddFiles(names);
  const std::vector<TListItem*> r = ListRows();
  ASSERT_EQ(r.size(), 1500u);
  recorder_->Take();

  Press(r[100]);
  Press(r[1399], ssShift);
  // The shift range is reported as one change covering the whole model, 0-1499, not one change per
  // row.
  EXPECT_THAT(recorder_->Take(), ElementsAre("change 100-100", "change 0-1499"));
  Press(r[500], ssCtrl);
  EXPECT_THAT(recorder_->Take(), ElementsAre("change 500-500"));
  const std::string selected = SelectedRoles();
  // Rows 100-499 (400) and 501-1399 (899) are selected, 1299 in all. Row 500 was deselected by the
  // ctrl press.
  EXPECT_EQ(selected, std::string(100, '.') + std::string(400, 'x') + "." + std::string(899, 'x') +
                          std::string(100, '.'));
  EXPECT_EQ(list_->Selection().size(), 1299u);

  list_->RemoveSelected();
  // Blocks are removed from the end first, so rows 100-499 keep their indexes while 501-1399 go.
  // That leaves 100 + 1 + 100 = 201 rows.
  EXPECT_THAT(recorder_->Take(), ElementsAre("remove 501-1399", "remove 100-499"));
  std::vector<TListItem*> left(r.begin(), r.begin() + 100);
  left.push_back(r[500]);
  left.insert(left.end(), r.begin() + 1400, r.end());
  EXPECT_EQ(ListRows(), left);
  EXPECT_EQ(ModelRows(), left);
  EXPECT_THAT(list_->Selection(), IsEmpty());
  EXPECT_EQ(SelectedRoles(), std::string(201, '.'));
  // Each remaining row can still be found by its key after the removal.
  for (TListItem* row : left) EXPECT_EQ(list_->FindRow(row->Key()), row);
}

TEST_F(ListModelTest, MovesAreMovesAndRemovalsOneBlockEachFromTheEnd) {
  std::vector<TListItem*> r = AddClips(6);
  recorder_->Take();

  list_->MoveDown(r[1]);
  // MoveDown on r1 is reported as r2 moving in front of it.
  EXPECT_THAT(recorder_->Take(), ElementsAre("move 2-2 to 1"));
  EXPECT_EQ(ModelRows(), ListRows());
  list_->MoveUp(r[0]);    // at the top: nothing
  list_->MoveDown(r[5]);  // at the bottom: nothing
  EXPECT_THAT(recorder_->Take(), IsEmpty());
  list_->MoveUp(r[5]);
  EXPECT_THAT(recorder_->Take(), ElementsAre("move 5-5 to 4"));
  EXPECT_EQ(ModelRows(), ListRows());

  // Rows now r0 r2 r1 r3 r5 r4; select r0, r2 (a block) and r5 (alone), the last one current.
  for (TListItem* row : {r[0], r[2], r[5]}) Press(row, ssCtrl);
  recorder_->Take();
  list_->RemoveSelected();
  // With rows r0 r2 r1 r3 r5 r4, the selected rows are 0, 1 and 4. Row 4 goes first, then block
  // 0-1. The current row r5 was removed, so no item is current.
  EXPECT_THAT(recorder_->Take(), ElementsAre("remove 4-4", "remove 0-1"));
  EXPECT_THAT(ModelRows(), ElementsAre(r[1], r[3], r[4]));
  EXPECT_EQ(ModelRows(), ListRows());
  EXPECT_EQ(adapter_.CurrentItem(), nullptr);
  EXPECT_EQ(model_->RowOf(r[4]), 2);

  // Removing one row by its button; clearing takes the rest as one block.
  list_->RemoveRow(r[3]);
  EXPECT_THAT(recorder_->Take(), ElementsAre("remove 1-1"));
  list_->ClearAll();
  // ClearAll takes the two remaining rows as one block.
  EXPECT_THAT(recorder_->Take(), ElementsAre("remove 0-1"));
  EXPECT_EQ(model_->rowCount(), 0);
}

TEST_F(ListModelTest, TheStateHintFollowsTheRun) {
  AddClips(2);
  list_->SelectAll();
  adapter_.SetCurrentProfile(Profile("zazi.h264.720p"));
  list_->ConvertSelected();
  // One encoder task per selected row.
  ASSERT_EQ(encoder_->tasks.size(), 2u);
  recorder_->Take();
  // Task 0 is the first selected: the last row (select all goes from the last to the first).
  TListItem* first = list_->Running().at(0);
  TListItem* second = list_->Running().at(1);
  EXPECT_TRUE(Data(first, TListModel::StateHintRole).toString().endsWith(".mp4"));

  // 500000 of 2000000 gives the 25% that the gauge and the accessible text show.
  encoder_->Progress(0, 500000, 2000000);
  EXPECT_TRUE(Data(first, TListModel::GaugeVisibleRole).toBool());
  EXPECT_EQ(Data(first, TListModel::GaugePercentRole).toInt(), 25);
  EXPECT_TRUE(Data(first, TListModel::ConvertingRole).toBool());
  EXPECT_EQ(Data(first, Qt::AccessibleTextRole).toString(), "h264_aac.mp4, 转换中... 25%");
  // Every change the progress caused must touch the first row alone.
  const std::string changed =
      "change " + std::to_string(model_->RowOf(first)) + "-" + std::to_string(model_->RowOf(first));
  const std::vector<std::string> events = recorder_->Take();
  EXPECT_THAT(events, ::testing::Not(IsEmpty()));
  EXPECT_THAT(events, ::testing::Each(changed));

  // Task 1 ends with an error text: the row's hint shows that text and its state becomes 已终止.
  encoder_->Terminate(1, false, true, "disk full");
  EXPECT_EQ(Data(second, TListModel::StateHintRole).toString(), "disk full");
  EXPECT_EQ(Data(second, TListModel::StateRole).toString(), "已终止");
  encoder_->Terminate(0, true);
  // After a successful end, the hint of task 0's row is that row's output file.
  EXPECT_EQ(Data(first, TListModel::StateHintRole).toString().toStdString(), first->OutputFile());
  encoder_->Terminate(-1, true);
}

// A long list adds, selects and leaves in one notification each: nothing is done once a row.
TEST_F(ListModelTest, AHundredThousandRowsComeAndGoAsOneBlock) {
  // Listed without their probes: the probes' results never come back in this test.
  list_->UseBackgroundProbes(1);
  constexpr int kRows = 100'000;
  list_->AddFiles(std::vector<std::string>(kRows, test::FixturePath(test::kAudioMp3)));
  // All 100000 rows arrive as one insertion and later leave as one removal, with no per-row
  // notification.
  EXPECT_THAT(recorder_->Take(), ElementsAre("insert 0-99999"));
  EXPECT_EQ(model_->rowCount(), kRows);
  list_->SelectAll();
  EXPECT_EQ(list_->Selection().size(), size_t(kRows));
  EXPECT_TRUE(model_->index(kRows - 1).data(TListModel::SelectedRole).toBool());
  recorder_->Take();
  list_->RemoveSelected();
  EXPECT_THAT(recorder_->Take(), ElementsAre("remove 0-99999"));
  EXPECT_EQ(model_->rowCount(), 0);
  EXPECT_TRUE(list_->Rows().empty());
  EXPECT_TRUE(list_->Selection().empty());
}

}  // namespace
}  // namespace corvell
