#include "app/video_list_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window_support.h"
#include "fixtures/fixtures.h"
#include "jobs/output_file.h"
#include "jobs/conversion_list.h"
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

template <typename T = QLabel>
T* Control(TVidoeItemFrm* row, const char* name) {
  return test::Child<T>(*row, name);
}

// The mouse entering and leaving a row, as the window system reports it.
void Enter(QWidget* row) {
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(row, &enter);
}
void Leave(QWidget* row) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(row, &leave);
}

QString Text(TVidoeItemFrm* row, const char* name) {
  return Control(row, name)->text();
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

  // Adds the files as one batch; returns the row frames in list order.
  std::vector<TVidoeItemFrm*> Add(const std::vector<std::string>& fixtures) {
    std::vector<std::string> names;
    for (const auto& name : fixtures) names.push_back(test::FixturePath(name));
    list_->AddFiles(names);
    return frame_->RowFrames();
  }
  std::vector<TVidoeItemFrm*> AddClips(int n) {
    return Add(std::vector<std::string>(size_t(n), test::kH264Aac));
  }

  std::vector<QString> Looks() const {
    std::vector<QString> looks;
    for (TVidoeItemFrm* row : frame_->RowFrames()) looks.push_back(row->SkinSection());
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
  TVidoeItemFrm* row = AddClips(1).front();

  // Scroll box width -> file-name column width; the row's later columns move with it.
  const struct {
    int width, nameColumn;
  } cases[] = {{731, 150}, {800, 150}, {1000, 282}, {801, 226}};
  for (const auto& c : cases) {
    frame_->resize(c.width, 420);
    ASSERT_EQ(frame_->ScrollBox()->width(), c.width);
    EXPECT_EQ(header->sectionSize(1), c.nameColumn) << c.width;
    EXPECT_EQ(header->sectionSize(0), 108);
    EXPECT_EQ(Control(row, "lblExt")->x(), 108 + c.nameColumn) << c.width;
    EXPECT_EQ(Control(row, "lblStatu")->x(), 108 + c.nameColumn + 60 + 80 + 166 + 68) << c.width;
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
  const auto rows = Add({test::kH264Aac, test::kNotMediaAvi, test::kAudioMp3});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_FALSE(idx->isVisible() || guide->isVisible());

  TVidoeItemFrm* audio = rows[0];
  TVidoeItemFrm* video = rows[1];
  EXPECT_EQ(Control(video, "lblSourceName")->toolTip(), "h264_aac.mp4");
  EXPECT_EQ(Text(video, "lblExt"), "mp4");
  EXPECT_EQ(Text(video, "lblLength"), "00:00:02");
  EXPECT_EQ(Text(video, "lblStatu"), "未转换");
  EXPECT_EQ(Text(video, "lblProfileName"), "请选择转换方案");
  EXPECT_EQ(Control(video, "imgProfile")->toolTip(), "选择转换方案");
  EXPECT_FALSE(Control(video, "imgProfile")->pixmap().isNull());
  EXPECT_EQ(Text(audio, "lblExt"), "mp3");
  EXPECT_EQ(Text(audio, "lblLength"), "00:00:03");
  for (TVidoeItemFrm* row : rows) {
    EXPECT_EQ(row->height(), TVidoeItemFrm::kRowHeight);
    EXPECT_EQ(row->SkinSection(), "COLHEADER");
  }
  EXPECT_EQ(video->y(), audio->y() + TVidoeItemFrm::kRowHeight);

  // 320x240 into the 62x41 box: full height, bands of 4 columns left and right.
  auto* thumb = video->findChild<TThumbnailBox*>("imgSlit");
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->size(), QSize(62, 41));
  EXPECT_EQ(thumb->DrawnRect(), QRect(4, 0, 54, 41));
  const QImage shot = thumb->grab().toImage();
  EXPECT_EQ(shot.pixelColor(1, 20), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(60, 20), QColor(Qt::black));
  EXPECT_NE(shot.pixelColor(30, 10), QColor(Qt::black));
  // An audio file has no picture.
  EXPECT_TRUE(audio->findChild<TThumbnailBox*>("imgSlit")->DrawnRect().isEmpty());

  Screenshot(*frame_, "list_rows_normal");
}

TEST_F(VideoListFrameTest, PressesWithShiftAndCtrlSelectAsTheListSays) {
  const auto rows = AddClips(5);
  ASSERT_EQ(rows.size(), 5u);
  const QString on = "DRAGBAR", off = "COLHEADER";
  QTest::mouseClick(Control(rows[1], "lblSourceName"), Qt::LeftButton);
  EXPECT_THAT(Looks(), ElementsAre(off, on, off, off, off));
  EXPECT_EQ(adapter_.CurrentItem(), &rows[1]->Item()->Info());

  // Shift on r4 selects r2..r4 and makes r4 current; presses on any part of a row count.
  QTest::mouseClick(Control(rows[3], "lblExt"), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_THAT(Looks(), ElementsAre(off, on, on, on, off));
  EXPECT_EQ(adapter_.CurrentItem(), &rows[3]->Item()->Info());
  Screenshot(*frame_, "list_rows_selected");

  // Ctrl on r3 unselects it only.
  QTest::mouseClick(Control<QWidget>(rows[2], "spnlVideoItem"), Qt::LeftButton, Qt::ControlModifier,
                    QPoint(300, 5));
  EXPECT_THAT(Looks(), ElementsAre(off, on, off, on, off));
  // Ctrl on r5 adds it; the list keeps the order of selection.
  QTest::mouseClick(Control(rows[4], "lblSize_C"), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_THAT(Looks(), ElementsAre(off, on, off, on, on));
  ASSERT_EQ(list_->Selection().size(), 3u);
  EXPECT_EQ(list_->Selection().back().first, rows[4]->Item()->Key());

  // A plain press selects that row alone.
  QTest::mouseClick(Control(rows[0], "lblLength"), Qt::LeftButton);
  EXPECT_THAT(Looks(), ElementsAre(on, off, off, off, off));
}

TEST_F(VideoListFrameTest, PicturesAskForInformationPickerAndEffects) {
  const auto rows = AddClips(2);
  QSignalSpy info(frame_.get(), &TVideoListFrm::detailInfoRequested);
  QSignalSpy picker(frame_.get(), &TVideoListFrm::profilePickerRequested);
  QSignalSpy effects(frame_.get(), &TVideoListFrm::effectEditorRequested);

  QTest::mouseClick(Control<QWidget>(rows[1], "imgSlit"), Qt::LeftButton);
  ASSERT_EQ(info.count(), 1);
  EXPECT_EQ(info.at(0).at(0).toString().toStdString(), rows[1]->Item()->Info().InfoText);
  EXPECT_THAT(info.at(0).at(0).toString().toStdString(), ::testing::HasSubstr("h264_aac.mp4"));
  // The press also selected the row.
  EXPECT_EQ(rows[1]->SkinSection(), "DRAGBAR");

  QLabel* profile = Control(rows[0], "imgProfile");
  QTest::mouseClick(profile, Qt::LeftButton);
  ASSERT_EQ(picker.count(), 1);
  EXPECT_EQ(picker.at(0).at(0).toPoint(), profile->mapToGlobal(QPoint(profile->width(), -18)));
  EXPECT_EQ(adapter_.CurrentItem(), &rows[0]->Item()->Info());

  auto* effect = Control<QToolButton>(rows[0], "btnPopupEffect");
  EXPECT_EQ(effect->toolTip(), "编辑特效");
  QTest::mouseClick(effect, Qt::LeftButton);
  EXPECT_EQ(effects.count(), 1);
  // After the effects editor the list switches the current row's effect picture.
  list_->ShowEffectState(true);
  EXPECT_EQ(effect->toolTip(), "查看特效");
  EXPECT_EQ(info.count(), 1);
}

TEST_F(VideoListFrameTest, HoverButtonsRemoveAndMoveRows) {
  const auto rows = AddClips(3);
  const std::string a = rows[0]->Item()->Key(), b = rows[1]->Item()->Key(),
                    c = rows[2]->Item()->Key();
  auto* del = Control<QToolButton>(rows[1], "btnDel");
  auto* up = Control<QToolButton>(rows[1], "btnUp");
  auto* down = Control<QToolButton>(rows[1], "btnDown");
  EXPECT_FALSE(del->isVisible() || up->isVisible() || down->isVisible());
  Enter(rows[1]);
  EXPECT_TRUE(del->isVisible() && up->isVisible() && down->isVisible());
  Leave(rows[1]);
  EXPECT_FALSE(del->isVisible() || up->isVisible() || down->isVisible());

  auto keys = [this] {
    std::vector<std::string> k;
    for (TVidoeItemFrm* row : frame_->RowFrames()) k.push_back(row->Item()->Key());
    return k;
  };
  Enter(rows[1]);
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_THAT(keys(), ElementsAre(a, c, b));
  EXPECT_GT(rows[1]->y(), rows[2]->y());
  QTest::mouseClick(up, Qt::LeftButton);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_THAT(keys(), ElementsAre(b, a, c));
  EXPECT_EQ(rows[1]->y(), frame_->RowFrames().front()->y());

  QPointer<TVidoeItemFrm> gone(rows[1]);
  QTest::mouseClick(del, Qt::LeftButton);
  EXPECT_THAT(keys(), ElementsAre(a, c));
  EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 10000));
  EXPECT_EQ(list_->Rows().size(), 2u);
  list_->ClearAll();
  EXPECT_TRUE(frame_->RowFrames().empty());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return frame_->findChildren<TVidoeItemFrm*>().isEmpty(); }, 10000));
}

TEST_F(VideoListFrameTest, StatesAndProgressFollowTheRun) {
  const auto rows = AddClips(3);
  QTest::mouseClick(Control(rows[0], "lblExt"), Qt::LeftButton);
  QTest::mouseClick(Control(rows[2], "lblExt"), Qt::LeftButton, Qt::ShiftModifier);
  adapter_.SetCurrentProfile(Zazi());
  for (TVidoeItemFrm* row : rows) {
    EXPECT_EQ(Text(row, "lblProfileName").toStdString(), Zazi()->FullName);
    EXPECT_NE(Text(row, "lblSize_C"), "未知");
  }
  list_->ConvertSelected();
  ASSERT_EQ(encoder_->tasks.size(), 3u);
  // The state text's hint tells where the output goes (the task writes it under its partial
  // name until it ends).
  EXPECT_EQ(PartialOutputName(Control(rows[0], "lblStatu")->toolTip().toStdString()),
            encoder_->tasks[0].output);

  auto* gauge = Control<QProgressBar>(rows[0], "sprgrsbrCvt");
  EXPECT_FALSE(gauge->isVisible());
  encoder_->Progress(0, 500000, 2000000);
  encoder_->Progress(1, 1000000, 2000000);
  EXPECT_EQ(Text(rows[0], "lblStatu"), "转换中...");
  EXPECT_TRUE(gauge->isVisible());
  EXPECT_EQ(gauge->value(), 25);
  EXPECT_EQ(Control<QProgressBar>(rows[1], "sprgrsbrCvt")->value(), 50);
  EXPECT_FALSE(Control(rows[0], "imgProfile")->isEnabled());
  // A converting row offers no delete button.
  Enter(rows[0]);
  EXPECT_FALSE(Control<QToolButton>(rows[0], "btnDel")->isVisible());
  EXPECT_TRUE(Control<QToolButton>(rows[0], "btnUp")->isVisible());
  Screenshot(*frame_, "list_rows_progress");

  list_->PauseResume(2);
  EXPECT_EQ(Text(rows[1], "lblStatu"), "暂停中");
  list_->PauseResume(3);
  EXPECT_EQ(Text(rows[1], "lblStatu"), "转换中...");

  encoder_->Terminate(0, true);
  EXPECT_EQ(Text(rows[0], "lblStatu"), "转换完成");
  EXPECT_FALSE(gauge->isVisible());
  EXPECT_TRUE(Control(rows[0], "imgProfile")->isEnabled());
  EXPECT_EQ(rows[0]->SkinSection(), "COLHEADER");
  EXPECT_EQ(rows[1]->SkinSection(), "DRAGBAR");

  encoder_->Terminate(1, false, true, "disk full");
  EXPECT_EQ(Text(rows[1], "lblStatu"), "已终止");
  EXPECT_EQ(Control(rows[1], "lblStatu")->toolTip(), "disk full");
  EXPECT_FALSE(Control<QProgressBar>(rows[1], "sprgrsbrCvt")->isVisible());

  // Stopping: the rows still running say so with their next progress, then stop.
  list_->StopAll();
  EXPECT_EQ(Text(rows[2], "lblStatu"), "已终止");
  encoder_->Terminate(-1, true);
  EXPECT_THAT(Looks(), ElementsAre("COLHEADER", "COLHEADER", "COLHEADER"));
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
