#include "app/video_list_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window_support.h"
#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "jobs/list/list_model.h"
#include "jobs/output_file.h"
#include "jobs/scripted_encoder.h"
#include "profiles/pf_data_adapter.h"
#include "support/temp_dir.h"

namespace corvell {
namespace {

using ::testing::ElementsAre;

// The pending layout work is done first, so that the picture shows what the user would see.
void Screenshot(QWidget& widget, const char* name) {
  QCoreApplication::processEvents();
  test::SaveScreenshot(widget, name);
}

class VideoListFrameTest : public ::testing::Test {
 protected:
  VideoListFrameTest() : adapter_(CORVELL_RUNTIME_DIR "/", &log_) {
    adapter_.SetOutputDir(out_.Path());
    auto encoder = std::make_unique<test::ScriptedEncoder>();
    encoder_ = encoder.get();
    list_ = std::make_unique<TConversionList>(adapter_, std::move(encoder));
    frame_ = std::make_unique<TVideoListFrm>(*list_, adapter_, nullptr);
    frame_->resize(731, 420);
    frame_->show();
  }
  ~VideoListFrameTest() override {
    frame_.reset();
    if (list_->Busy()) encoder_->Terminate(-1, true);
  }

  // Adds the files as one batch; returns the list's rows in order.
  std::vector<TListItem*> Add(const std::vector<std::string>& fixtures) {
    std::vector<std::string> names;
    for (const auto& name : fixtures) names.push_back(test::FixturePath(name));
    list_->AddFiles(names);
    return Rows();
  }
  std::vector<TListItem*> AddClips(int n) {
    return Add(std::vector<std::string>(size_t(n), test::kH264Aac));
  }
  std::vector<TListItem*> Rows() const {
    std::vector<TListItem*> rows;
    for (const auto& row : list_->Rows()) rows.push_back(row.get());
    return rows;
  }

  TVideoListView* View() const { return frame_->View(); }
  QRect Area(int row, TRowArea area) const { return View()->AreaRect(row, area); }
  void Click(int row, TRowArea area, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect rect = Area(row, area);
    ASSERT_FALSE(rect.isEmpty());
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  // A press on a row's name column.
  void ClickName(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect rect = Area(row, TRowArea::Row);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, modifiers,
                      QPoint(rect.x() + 200, rect.center().y()));
  }
  QString Data(int row, int role) const { return frame_->Model().index(row).data(role).toString(); }
  // The selected look of each row as drawn: the row's colour at its left edge, under the arrows.
  std::string Looks() {
    const QImage shot = View()->viewport()->grab().toImage();
    std::string looks;
    for (int i = 0; i < frame_->Model().rowCount(); ++i) {
      const QColor c = shot.pixelColor(Area(i, TRowArea::Row).topLeft() + QPoint(1, 30));
      looks += c.blue() > c.red() + 25 ? 'x' : '.';
    }
    return looks;
  }

  const TProfile* Zazi() const {
    for (const auto& category : adapter_.Service().General.Categories()) {
      for (const auto& profile : category.Category->Profiles) {
        if (profile->UniqueId == "zazi.h264.720p") return profile.get();
      }
    }
    ADD_FAILURE() << "no zazi profile";
    return nullptr;
  }

  test::TempDir out_;
  test::LogLines log_;
  TPfDataAdapter adapter_;
  test::ScriptedEncoder* encoder_ = nullptr;
  std::unique_ptr<TConversionList> list_;
  std::unique_ptr<TVideoListFrm> frame_;
};

TEST_F(VideoListFrameTest, HeaderHasSevenFixedSectionsAndTheNameColumnFollowsTheWidth) {
  QHeaderView* header = frame_->Header();
  ASSERT_EQ(header->count(), 7);
  const std::vector<QString> titles = {" 预览",    "文件名称", "格式", "总计时长",
                                       "转换方案", "输出大小", "状态"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(header->model()->headerData(i, Qt::Horizontal).toString(), titles[size_t(i)]);
    EXPECT_EQ(header->sectionResizeMode(i), QHeaderView::Fixed);
  }
  EXPECT_FALSE(header->sectionsClickable());
  AddClips(1);

  // Scroll box width -> file-name column width; the row's later parts move with it.
  const struct {
    int width, nameColumn;
  } cases[] = {{731, 150}, {800, 150}, {1000, 282}, {801, 226}};
  for (const auto& c : cases) {
    frame_->resize(c.width, 420);
    ASSERT_EQ(View()->width(), c.width);
    EXPECT_EQ(header->sectionSize(1), c.nameColumn) << c.width;
    EXPECT_EQ(header->sectionSize(0), 108);
    EXPECT_EQ(Area(0, TRowArea::Profile).x(), 108 + c.nameColumn + 60 + 80 + 4) << c.width;
    // The state column ends with the row when the row is narrower than the columns.
    const int state = 108 + c.nameColumn + 60 + 80 + 166 + 68;
    EXPECT_EQ(Area(0, TRowArea::Delete).right(),
              state + std::min(100, View()->viewport()->width() - state) - 3)
        << c.width;
  }
}

TEST_F(VideoListFrameTest, RowsShowTheirFilesAndTheGuidePicturesGo) {
  auto* idx = frame_->findChild<QLabel*>("imgIdxpic");
  auto* guide = frame_->findChild<QLabel*>("imgGuideInfo");
  ASSERT_TRUE(idx && guide);
  EXPECT_TRUE(idx->isVisible() && guide->isVisible());
  EXPECT_FALSE(idx->pixmap().isNull());
  EXPECT_FALSE(guide->pixmap().isNull());
  Screenshot(*frame_, "list_empty");

  // One batch: shown last to first; a file that does not open makes no row.
  Add({test::kH264Aac, test::kNotMediaAvi, test::kAudioMp3});
  ASSERT_EQ(frame_->Model().rowCount(), 2);
  EXPECT_FALSE(idx->isVisible() || guide->isVisible());
  QCoreApplication::processEvents();

  // Rows of 52 pixels, one under the other, from the top.
  EXPECT_EQ(Area(0, TRowArea::Row), QRect(0, 0, View()->viewport()->width(), 52));
  EXPECT_EQ(Area(1, TRowArea::Row).y(), 52);
  const QImage shot = View()->viewport()->grab().toImage();
  const struct {
    int row, role;
    const char* text;
  } shown[] = {{1, TListModel::NameRole, "h264_aac.mp4"},
               {1, Qt::ToolTipRole, "h264_aac.mp4"},
               {1, TListModel::FormatRole, "mp4"},
               {1, TListModel::LengthRole, "00:00:02"},
               {1, TListModel::StateRole, "未转换"},
               {1, TListModel::ProfileNameRole, "请选择转换方案"},
               {1, TListModel::ProfileHintRole, "选择转换方案"},
               {0, TListModel::FormatRole, "mp3"},
               {0, TListModel::LengthRole, "00:00:03"}};
  for (const auto& c : shown) EXPECT_EQ(Data(c.row, c.role), c.text) << c.text;
  // 320x240 into the 62x41 box: full height, black bands of 4 columns left and right; an audio
  // file has no picture (the row's own colour shows in the box).
  const QRect box = Area(1, TRowArea::Thumbnail);
  EXPECT_EQ(box.size(), QSize(62, 41));
  EXPECT_EQ(shot.pixelColor(box.x() + 1, box.center().y()), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(box.right() - 1, box.center().y()), QColor(Qt::black));
  EXPECT_NE(shot.pixelColor(box.x() + 30, box.y() + 10), QColor(Qt::black));
  const QRect audioBox = Area(0, TRowArea::Thumbnail);
  EXPECT_EQ(shot.pixelColor(audioBox.center()),
            shot.pixelColor(audioBox.center() + QPoint(200, 0)));
  // The profile picture is drawn.
  const QRect profile = Area(0, TRowArea::Profile);
  EXPECT_NE(shot.pixelColor(profile.center()),
            shot.pixelColor(profile.center().x(), profile.top() - 3));
  EXPECT_EQ(Looks(), "..");
  Screenshot(*frame_, "list_rows_normal");
}

TEST_F(VideoListFrameTest, PressesWithShiftAndCtrlSelectAsTheListSays) {
  const auto rows = AddClips(5);
  ASSERT_EQ(rows.size(), 5u);
  ClickName(1);
  EXPECT_EQ(Looks(), ".x...");
  EXPECT_EQ(adapter_.CurrentItem(), &rows[1]->Info());

  // Shift on r4 selects r2..r4 and makes r4 current; presses on any part of a row count.
  Click(3, TRowArea::Profile, Qt::ShiftModifier);
  EXPECT_EQ(Looks(), ".xxx.");
  EXPECT_EQ(adapter_.CurrentItem(), &rows[3]->Info());
  Screenshot(*frame_, "list_rows_selected");

  // Ctrl on r3 unselects it only.
  ClickName(2, Qt::ControlModifier);
  EXPECT_EQ(Looks(), ".x.x.");
  // Ctrl on r5 adds it; the list keeps the order of selection.
  ClickName(4, Qt::ControlModifier);
  EXPECT_EQ(Looks(), ".x.xx");
  ASSERT_EQ(list_->Selection().size(), 3u);
  EXPECT_EQ(list_->Selection().back().first, rows[4]->Key());

  // A plain press selects that row alone; a press below the rows changes nothing.
  ClickName(0);
  EXPECT_EQ(Looks(), "x....");
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, QPoint(300, 5 * 52 + 20));
  EXPECT_EQ(Looks(), "x....");
}

TEST_F(VideoListFrameTest, PicturesAskForInformationPickerAndEffectsForTheirOwnRow) {
  AddClips(2);
  QSignalSpy info(frame_.get(), &TVideoListFrm::detailInfoRequested);
  QSignalSpy picker(frame_.get(), &TVideoListFrm::profilePickerRequested);
  QSignalSpy effects(frame_.get(), &TVideoListFrm::effectEditorRequested);

  Click(1, TRowArea::Thumbnail);
  ASSERT_EQ(info.count(), 1);
  EXPECT_EQ(info.at(0).at(0).toString().toStdString(), list_->Rows()[1]->Info().InfoText);
  EXPECT_THAT(info.at(0).at(0).toString().toStdString(), ::testing::HasSubstr("h264_aac.mp4"));
  // The press also selected the row.
  EXPECT_EQ(Looks(), ".x");

  Click(0, TRowArea::Profile);
  ASSERT_EQ(picker.count(), 1);
  const QRect profile = Area(0, TRowArea::Profile);
  EXPECT_EQ(picker.at(0).at(0).toPoint(), View()->viewport()->mapToGlobal(QPoint(
                                              profile.x() + profile.width(), profile.y() - 18)));
  EXPECT_EQ(adapter_.CurrentItem(), &list_->Rows()[0]->Info());

  // The effect button of the other row: that row becomes the current one, without a press on
  // the row before it.
  EXPECT_EQ(Data(1, TListModel::EffectHintRole), "编辑特效");
  Click(1, TRowArea::Effect);
  EXPECT_EQ(effects.count(), 1);
  EXPECT_EQ(adapter_.CurrentItem(), &list_->Rows()[1]->Info());
  // After the effects editor the list switches the current row's effect picture.
  list_->ShowEffectState(true);
  EXPECT_EQ(Data(1, TListModel::EffectHintRole), "查看特效");
  EXPECT_EQ(Data(0, TListModel::EffectHintRole), "编辑特效");
  EXPECT_EQ(info.count(), 1);
  EXPECT_EQ(picker.count(), 1);
}

TEST_F(VideoListFrameTest, RowButtonsRemoveAndMoveTheirOwnRow) {
  const auto rows = AddClips(3);
  const std::string a = rows[0]->Key(), b = rows[1]->Key(), c = rows[2]->Key();
  auto keys = [this] {
    std::vector<std::string> k;
    for (const auto& row : list_->Rows()) k.push_back(row->Key());
    return k;
  };
  Click(1, TRowArea::Down);
  EXPECT_THAT(keys(), ElementsAre(a, c, b));
  Click(2, TRowArea::Up);
  Click(1, TRowArea::Up);
  EXPECT_THAT(keys(), ElementsAre(b, a, c));
  // A button selects nothing.
  EXPECT_TRUE(list_->Selection().empty());

  // A press that leaves the button before it is let go does nothing.
  QTest::mousePress(View()->viewport(), Qt::LeftButton, {}, Area(0, TRowArea::Delete).center());
  QTest::mouseRelease(View()->viewport(), Qt::LeftButton, {}, Area(1, TRowArea::Delete).center());
  EXPECT_EQ(keys().size(), 3u);
  Click(0, TRowArea::Delete);
  EXPECT_THAT(keys(), ElementsAre(a, c));
  EXPECT_EQ(frame_->Model().rowCount(), 2);
  list_->ClearAll();
  EXPECT_EQ(frame_->Model().rowCount(), 0);
}

TEST_F(VideoListFrameTest, StatesAndProgressFollowTheRun) {
  AddClips(3);
  ClickName(0);
  ClickName(2, Qt::ShiftModifier);
  adapter_.SetCurrentProfile(Zazi());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Data(i, TListModel::ProfileNameRole).toStdString(), Zazi()->FullName);
    EXPECT_NE(Data(i, TListModel::OutputSizeRole), "未知");
  }
  list_->ConvertSelected();
  ASSERT_EQ(encoder_->tasks.size(), 3u);
  // The state text's hint tells where the output goes (the task writes it under its partial
  // name until it ends).
  EXPECT_EQ(PartialOutputName(Data(0, TListModel::StateHintRole).toStdString()),
            encoder_->tasks[0].output);

  const QPoint gauge = Area(0, TRowArea::Delete).bottomLeft() + QPoint(-20, 20);
  const QColor before = View()->viewport()->grab().toImage().pixelColor(gauge);
  encoder_->Progress(0, 500000, 2000000);
  encoder_->Progress(1, 1000000, 2000000);
  EXPECT_EQ(Data(0, TListModel::StateRole), "转换中...");
  EXPECT_EQ(Data(0, TListModel::GaugePercentRole), "25");
  EXPECT_EQ(Data(1, TListModel::GaugePercentRole), "50");
  EXPECT_EQ(frame_->Model().index(0).data(TListModel::ProfileEnabledRole), false);
  // The gauge is drawn where the state text was.
  EXPECT_NE(View()->viewport()->grab().toImage().pixelColor(gauge), before);
  // A converting row offers no delete button: a press there selects the row.
  Click(0, TRowArea::Delete);
  EXPECT_EQ(list_->Rows().size(), 3u);
  EXPECT_EQ(adapter_.CurrentItem(), &list_->Rows()[0]->Info());
  Screenshot(*frame_, "list_rows_progress");

  list_->PauseResume(2);
  EXPECT_EQ(Data(1, TListModel::StateRole), "暂停中");
  list_->PauseResume(3);
  EXPECT_EQ(Data(1, TListModel::StateRole), "转换中...");

  encoder_->Terminate(0, true);
  EXPECT_EQ(Data(0, TListModel::StateRole), "转换完成");
  EXPECT_EQ(frame_->Model().index(0).data(TListModel::GaugeVisibleRole), false);
  EXPECT_EQ(frame_->Model().index(0).data(TListModel::ProfileEnabledRole), true);

  encoder_->Terminate(1, false, true, "disk full");
  EXPECT_EQ(Data(1, TListModel::StateRole), "已终止");
  EXPECT_EQ(Data(1, TListModel::StateHintRole), "disk full");

  // Stopping: the rows still running say so with their next progress, then stop.
  list_->StopAll();
  EXPECT_EQ(Data(2, TListModel::StateRole), "已终止");
  encoder_->Terminate(-1, true);
  EXPECT_EQ(Looks(), "...");
}

TEST_F(VideoListFrameTest, TheKeyboardMovesSelectsAndOpensRows) {
  AddClips(6);
  // The list takes the focus with a press on it.
  frame_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
  View()->clearFocus();
  ASSERT_FALSE(View()->hasFocus());
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, QPoint(300, 6 * 52 + 20));
  EXPECT_TRUE(View()->hasFocus());
  QSignalSpy remove(frame_.get(), &TVideoListFrm::removeRequested);
  QSignalSpy info(frame_.get(), &TVideoListFrm::detailInfoRequested);
  auto selected = [this] {
    std::string flags;
    for (int i = 0; i < frame_->Model().rowCount(); ++i) {
      flags += frame_->Model().index(i).data(TListModel::SelectedRole).toBool() ? 'x' : '.';
    }
    return flags;
  };
  // Key, modifiers -> the selected rows and the current one after it.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* selected;
    int current;
  } keys[] = {
      {Qt::Key_Home, {}, "x.....", 0},
      {Qt::Key_Down, {}, ".x....", 1},
      {Qt::Key_Down, Qt::ShiftModifier, ".xx...", 2},
      {Qt::Key_Down, Qt::ShiftModifier, ".xxx..", 3},
      {Qt::Key_Up, Qt::ShiftModifier, ".xx...", 2},      // the range keeps its start
      {Qt::Key_Down, Qt::ControlModifier, ".xx...", 2},  // moves without selecting
      {Qt::Key_Space, Qt::ControlModifier, ".xxx..", 3},
      {Qt::Key_Space, Qt::ControlModifier, ".xx...", -1},  // taken out again
      {Qt::Key_End, {}, ".....x", 5},
      {Qt::Key_Home, Qt::ShiftModifier, "xxxxxx", 0},
      {Qt::Key_Down, {}, ".x....", 1},
      {Qt::Key_PageDown, {}, ".....x", 5},  // a page is more than the rest of the list
      {Qt::Key_PageUp, {}, "x.....", 0},
      {Qt::Key_Up, {}, "x.....", 0},  // at the top
  };
  for (const auto& k : keys) {
    QTest::keyClick(View(), k.key, k.modifiers);
    SCOPED_TRACE(testing::Message() << "key " << k.key << " current " << k.current);
    EXPECT_EQ(selected(), k.selected);
    const TMediaInfo* current = k.current < 0 ? nullptr : &list_->Rows()[size_t(k.current)]->Info();
    EXPECT_EQ(adapter_.CurrentItem(), current);
  }
  EXPECT_EQ(Looks(), "x.....");

  QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selected(), "xxxxxx");
  QTest::keyClick(View(), Qt::Key_Delete);
  EXPECT_EQ(remove.count(), 1);
  // Enter opens the information of the row the keys are at.
  QTest::keyClick(View(), Qt::Key_Down);
  QTest::keyClick(View(), Qt::Key_Return);
  ASSERT_EQ(info.count(), 1);
  EXPECT_EQ(info.at(0).at(0).toString().toStdString(), list_->Rows()[1]->Info().InfoText);
  EXPECT_EQ(adapter_.CurrentItem(), &list_->Rows()[1]->Info());

  // What a screen reader reads for a row: its file and its state.
  EXPECT_EQ(View()->accessibleName(), "转换列表");
  EXPECT_EQ(frame_->Model().index(1).data(Qt::AccessibleTextRole).toString(),
            "h264_aac.mp4, 未转换");
}

// A hundred thousand rows are drawn by one view: no widget comes with a row.
TEST_F(VideoListFrameTest, AHundredThousandRowsComeAndGoWithoutAWidgetPerRow) {
  const int widgets = int(View()->findChildren<QWidget*>().size());
  // Listed without their probes: this test does not run the main-thread queue they report to.
  list_->UseBackgroundProbes(1);
  constexpr int kRows = 100'000;
  list_->AddFiles(std::vector<std::string>(kRows, test::FixturePath(test::kAudioMp3)));
  QCoreApplication::processEvents();
  ASSERT_EQ(frame_->Model().rowCount(), kRows);
  EXPECT_LE(View()->findChildren<QWidget*>().size(), widgets);
  // The last row is reached by scrolling, and answers a press.
  View()->scrollToBottom();
  QCoreApplication::processEvents();
  ClickName(kRows - 1);
  EXPECT_EQ(adapter_.CurrentItem(), &list_->Rows().back()->Info());

  QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list_->Selection().size(), size_t(kRows));
  list_->RemoveSelected();
  QCoreApplication::processEvents();
  EXPECT_EQ(frame_->Model().rowCount(), 0);
  EXPECT_TRUE(list_->Rows().empty());
  EXPECT_LE(View()->findChildren<QWidget*>().size(), widgets);
}

TEST_F(VideoListFrameTest, DroppedFilesAndFoldersAreHandedOn) {
  test::TempDir folder;
  const std::string file = folder.Touch("clips/a.mp4");
  QSignalSpy dropped(frame_.get(), &TVideoListFrm::pathsDropped);

  auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(200, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &dropEvent);
    return dropEvent.isAccepted();
  };
  EXPECT_TRUE(drop({QUrl::fromLocalFile(QString::fromStdString(folder.Path())),
                    QUrl::fromLocalFile(QString::fromStdString(file))}));
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped.at(0).at(0).toStringList(),
            QStringList({QString::fromStdString(folder.Path()), QString::fromStdString(file)}));
  // Addresses that are not local files are refused.
  EXPECT_FALSE(drop({QUrl("https://example.org/clip.mp4")}));
  EXPECT_EQ(dropped.count(), 1);
}

}  // namespace
}  // namespace corvell
