/*
 * Tests how the quick pane and the full parameter pane follow the adapter's current entry and
 * current profile, and how a pick in either pane writes back to that entry. Both panes are built
 * over one adapter and share one editor. Each test makes the fixture's row current, picks combo
 * items the way a user would, and then checks the entry, the two panes and the count of estimate
 * refreshes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <memory>
#include <string>

#include "app/all_params_frm.h"
#include "app/quick_params_frm.h"
#include "jobs/list_item.h"
#include "jobs/param_editor.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {
namespace {

// Texts come back in index order, so a comparison checks order as well as content; an empty box
// gives an empty list.
QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Picks the item as the user does; false when the box has no such item.
bool Pick(QComboBox* box, const QString& text) {
  // findText matches the whole text exactly. setCurrentIndex only emits a change signal when the
  // index really changes, so picking the item already shown writes nothing back.
  const int index = box->findText(text);
  if (index < 0) return false;
  box->setCurrentIndex(index);
  return true;
}

// Both panes over the shipped catalogue, with two rows whose entries the tests make current.
class ParamPanesTest : public ::testing::Test {
 protected:
  // No entry is made current here, so each test starts with empty panes and sets the current item
  // itself. A failed ASSERT in SetUp stops the test before its body runs.
  void SetUp() override {
    ASSERT_TRUE(adapter_.Loaded());
    // Every estimate refresh the editor requests goes through this counter, which the tests
    // compare against exact numbers.
    editor_->RefreshEstimates = [this] { ++refreshes_; };
    mp4_ = Profile("video", "video.mp4");
    h264_480p_ = Profile("zAzi", "zazi.h264.480p");
    ASSERT_NE(mp4_, nullptr);
    ASSERT_NE(h264_480p_, nullptr);
    // This duration later shows up as the end time on the common page.
    row_.Info().DurationText = "00:01:05";
    row_.ApplyProfile(mp4_);
  }
  // Members are destroyed in reverse order of declaration, so row_ goes before the panes and the
  // adapter; clearing the current item first leaves the adapter pointing at no destroyed entry.
  void TearDown() override { adapter_.SetCurrentItem(nullptr); }

  // Returns the first profile in the category whose UniqueId matches, or nullptr when none does.
  // The pointer is borrowed from the adapter's storage.
  const TProfile* Profile(const std::string& category, const std::string& id) {
    for (const auto& profile : *adapter_.GetProfiles(category)) {
      if (profile->UniqueId == id) return profile.get();
    }
    return nullptr;
  }
  TMediaInfo& Entry() { return row_.Info(); }
  TParamVideoFrm& Video() { return *all_.VideoFrm; }
  TParamAudioFrm& Audio() { return *all_.AudioFrm; }

  // The adapter is declared first because the editor and both panes take it in their initializers,
  // and the editor comes before the panes that receive it.
  TPfDataAdapter adapter_{std::string(CORVELL_RUNTIME_DIR) + "/"};
  std::shared_ptr<TParamEditor> editor_ = std::make_shared<TParamEditor>(adapter_);
  TQuickParamsFrm quick_{adapter_, editor_};
  TAllParamsFrm all_{adapter_, editor_};
  const TProfile* mp4_ = nullptr;
  const TProfile* h264_480p_ = nullptr;
  TListItem row_;
  int refreshes_ = 0;
};

// Only showing the entry, with no pick, must leave the refresh count at zero.
TEST_F(ParamPanesTest, AnEntryFillsBothPanes) {
  adapter_.SetCurrentItem(&Entry());

  // Only the first two items are fixed here; the rest depend on the catalogue.
  EXPECT_THAT(Items(quick_.cbbScreenSize).first(2),
              testing::ElementsAre("原始尺寸", "320x240 (QVGA)"));
  // The entry holds "ignore_me" for its size, and the box shows its first item for that value.
  EXPECT_EQ(quick_.cbbScreenSize->currentText(), "原始尺寸");  // ignore_me
  EXPECT_EQ(quick_.cbbVideoQuality->currentText(), "普通");    // 2000K, the codec's own
  EXPECT_EQ(quick_.cbbAudioQuality->currentText(), "普通");
  EXPECT_EQ(quick_.cbbDisplayRatio->currentText(), "自动");
  EXPECT_EQ(quick_.mmoProfileDesc->toPlainText().toStdString(),
            mp4_->FullName + "(.mp4)\n-------------------------------\n" + mp4_->Desc);
  EXPECT_TRUE(quick_.cbbScreenSize->isEnabled());

  EXPECT_EQ(Items(all_.CommenFrm->cbbExt), QStringList({"mp4", "m4v"}));
  EXPECT_EQ(all_.CommenFrm->cbbExt->currentText(), "mp4");
  EXPECT_EQ(all_.CommenFrm->edtStartTime->text(), "00:00:00");
  EXPECT_EQ(all_.CommenFrm->edtEndTime->text(), "00:01:05");
  EXPECT_FALSE(all_.CommenFrm->edtEndTime->isEnabled());
  EXPECT_EQ(Items(Video().cbbCodec), QStringList({"H.264", "MPEG-4"}));
  EXPECT_EQ(Video().cbbCodec->currentText(), "H.264");
  EXPECT_EQ(Video().cbbBitrate->currentText(), "2000K");
  EXPECT_EQ(Video().cbbFrameRate->currentText(), "30");
  EXPECT_EQ(Video().cbbAspect->currentText(), "自动");
  EXPECT_EQ(Video().cbbZoom->count(), 0);  // the codec has no zoom list
  EXPECT_EQ(Audio().cbbCodec->currentText(), "AAC");
  EXPECT_EQ(Audio().cbbSampleRate->currentText(), "44100");
  EXPECT_EQ(Audio().cbbBitrate->currentText(), "128K");
  EXPECT_EQ(Audio().cbbChannels->currentText(), "立体声");
  EXPECT_EQ(Audio().cbbVolume->currentText(), "100%");
  EXPECT_TRUE(Video().cbbSize->isEnabled());
  EXPECT_EQ(refreshes_, 0);  // showing changes nothing
}

// The tag page is hidden until an entry is current, and hidden again whenever the current profile
// lacks the metadata.
TEST_F(ParamPanesTest, TheTagPageFollowsTheProfilesMetadata) {
  EXPECT_FALSE(all_.TagPageShown());
  adapter_.SetCurrentItem(&Entry());
  EXPECT_TRUE(all_.TagPageShown());

  // A profile picked for the current entry: the list applies it, then the panes follow.
  TAdapterRegistration list = adapter_.RegisterProfileHandler(
      TProfileSlot::ConversionList, [this](const TProfile* p) { row_.ApplyProfile(p); });
  // Switching to the 480p profile replaces the size and extension lists and hides the tag page.
  adapter_.SetCurrentProfile(h264_480p_);
  EXPECT_FALSE(all_.TagPageShown());
  EXPECT_EQ(Items(quick_.cbbScreenSize),
            QStringList({"640x480 (VGA)", "480x360", "320x240 (QVGA)"}));
  EXPECT_EQ(Items(all_.CommenFrm->cbbExt), QStringList({"mp4", "m4v", "mov"}));

  adapter_.SetCurrentProfile(mp4_);
  EXPECT_TRUE(all_.TagPageShown());
  list.Reset();

  adapter_.SetCurrentItem(nullptr);
  EXPECT_FALSE(all_.TagPageShown());
}

TEST_F(ParamPanesTest, AVideoCodecChangeResetsItsValuesAndTheQuickPaneFollows) {
  adapter_.SetCurrentItem(&Entry());
  ASSERT_TRUE(Pick(Video().cbbSize, "1280x720 (720p)"));
  ASSERT_TRUE(Pick(Video().cbbAspect, "16:9"));
  ASSERT_TRUE(Pick(Video().cbbFrameRate, "24"));
  EXPECT_EQ(quick_.cbbScreenSize->currentText(), "1280x720 (720p)");
  EXPECT_EQ(quick_.cbbDisplayRatio->currentText(), "16:9");
  EXPECT_EQ(Entry().FrameRate, "24");
  // The three picks above may already have refreshed, so the count is measured from here.
  const int before = refreshes_;

  // The codec switch drops the earlier picks: size and aspect go back to "ignore_me", zoom is
  // emptied, bitrate and frame rate take the new codec's values (1500K, 25), and exactly one
  // refresh follows.
  ASSERT_TRUE(Pick(Video().cbbCodec, "MPEG-4"));
  EXPECT_EQ(Entry().VCodec, "mpeg4");
  EXPECT_EQ(Entry().VSize, "ignore_me");
  EXPECT_EQ(Entry().Aspect, "ignore_me");
  EXPECT_EQ(Entry().VBitrate, "1500K");
  EXPECT_EQ(Entry().FrameRate, "25");
  EXPECT_EQ(Entry().Zoom, "");
  EXPECT_EQ(refreshes_, before + 1);
  EXPECT_EQ(Video().cbbCodec->currentText(), "MPEG-4");
  EXPECT_EQ(Video().cbbBitrate->currentText(), "1500K");
  EXPECT_EQ(Items(Video().cbbBitrate).last(), "4000K");
  EXPECT_EQ(Video().cbbSize->currentText(), "原始尺寸");
  EXPECT_EQ(quick_.cbbScreenSize->currentText(), "原始尺寸");
  // The quick size list is rebuilt for MPEG-4 and holds seven items.
  EXPECT_EQ(quick_.cbbScreenSize->count(), 7);
  EXPECT_EQ(quick_.cbbDisplayRatio->currentText(), "自动");
  EXPECT_EQ(quick_.cbbVideoQuality->currentText(), "普通");
  // The profile's codec choices keep their values.
  EXPECT_EQ(mp4_->VideoCodecs[0]->Bitrate, "2000K");

  // Back to the entry after another one: the codec list shows the entry's choice.
  TListItem other;
  // A second entry on the same profile still shows H.264, proving the codec box shows each entry's
  // own choice rather than the last pick.
  other.ApplyProfile(mp4_);
  adapter_.SetCurrentItem(&other.Info());
  EXPECT_EQ(Video().cbbCodec->currentText(), "H.264");
  adapter_.SetCurrentItem(&Entry());
  EXPECT_EQ(Video().cbbCodec->currentText(), "MPEG-4");
  EXPECT_EQ(Video().cbbBitrate->currentText(), "1500K");
}

TEST_F(ParamPanesTest, QuickChoicesWriteTheEntryAndTheDetailedPageFollows) {
  adapter_.SetCurrentItem(&Entry());
  ASSERT_TRUE(Pick(quick_.cbbVideoQuality, "高(输出文件大)"));
  EXPECT_EQ(Entry().VBitrate, "8000K");
  EXPECT_EQ(Video().cbbBitrate->currentText(), "8000K");
  ASSERT_TRUE(Pick(quick_.cbbAudioQuality, "低(输出文件小)"));
  EXPECT_EQ(Entry().ABitrate, "64K");
  EXPECT_EQ(Audio().cbbBitrate->currentText(), "64K");
  // One refresh for each quality pick.
  EXPECT_EQ(refreshes_, 2);

  ASSERT_TRUE(Pick(quick_.cbbVideoQuality, "普通"));
  // The middle quality writes "default" rather than a bitrate.
  EXPECT_EQ(Entry().VBitrate, "default");
  EXPECT_EQ(Video().cbbBitrate->currentIndex(), -1);  // "default" is in no list

  ASSERT_TRUE(Pick(quick_.cbbDisplayRatio, "4:3"));
  EXPECT_EQ(Entry().Aspect, "4:3");
  EXPECT_EQ(Video().cbbAspect->currentText(), "4:3");
  // Three refreshes are the two earlier picks plus the "普通" pick; the aspect pick adds none.
  EXPECT_EQ(refreshes_, 3);  // the ratio leaves the estimates alone

  // A detailed bitrate that matches no quick level shows "自定义" in the quick pane.
  ASSERT_TRUE(Pick(Audio().cbbBitrate, "192K"));
  EXPECT_EQ(quick_.cbbAudioQuality->currentText(), "自定义");
  ASSERT_TRUE(Pick(Audio().cbbVolume, "150%"));
  EXPECT_EQ(Entry().Volume, 150);
  ASSERT_TRUE(Pick(all_.CommenFrm->cbbExt, "m4v"));
  EXPECT_EQ(Entry().Ext, "m4v");
  // The extension pick changes only the entry; the profile keeps its own ExtName.
  EXPECT_EQ(mp4_->ExtName, "mp4");
}

// A converting entry still fills every box, but all of them are disabled.
TEST_F(ParamPanesTest, AnEntryBeingConvertedShowsItsValuesDisabled) {
  Entry().Converting = true;
  adapter_.SetCurrentItem(&Entry());
  for (QComboBox* box : {quick_.cbbScreenSize, quick_.cbbVideoQuality, quick_.cbbAudioQuality,
                         quick_.cbbDisplayRatio, all_.CommenFrm->cbbExt, Video().cbbCodec,
                         Video().cbbSize, Video().cbbBitrate, Video().cbbFrameRate, Video().cbbZoom,
                         Video().cbbAspect, Audio().cbbCodec, Audio().cbbSampleRate,
                         Audio().cbbBitrate, Audio().cbbChannels, Audio().cbbVolume}) {
    EXPECT_FALSE(box->isEnabled()) << box->currentText().toStdString();
  }
  EXPECT_EQ(Video().cbbBitrate->currentText(), "2000K");
  EXPECT_EQ(quick_.cbbVideoQuality->currentText(), "普通");
  // A profile picked meanwhile (the list leaves a converting entry alone) keeps them disabled.
  adapter_.SetCurrentProfile(h264_480p_);
  EXPECT_FALSE(quick_.cbbScreenSize->isEnabled());
  EXPECT_FALSE(Video().cbbSize->isEnabled());
  EXPECT_FALSE(all_.CommenFrm->cbbExt->isEnabled());

  // Making the entry current again after clearing Converting is what enables the boxes again.
  Entry().Converting = false;
  adapter_.SetCurrentItem(&Entry());
  EXPECT_TRUE(Video().cbbBitrate->isEnabled());
  EXPECT_TRUE(quick_.cbbScreenSize->isEnabled());
}

TEST_F(ParamPanesTest, ResetAndEnableFromTheList) {
  adapter_.SetCurrentItem(&Entry());
  ASSERT_TRUE(Pick(Audio().cbbVolume, "200%"));

  // The start of a run keeps the content and disables.
  quick_.Reset(true, false);
  all_.Enable(false, false);
  EXPECT_FALSE(quick_.cbbScreenSize->isEnabled());
  EXPECT_EQ(quick_.cbbScreenSize->currentText(), "原始尺寸");
  EXPECT_FALSE(all_.CommenFrm->cbbExt->isEnabled());
  EXPECT_FALSE(Audio().cbbVolume->isEnabled());
  EXPECT_EQ(Audio().cbbVolume->currentText(), "200%");

  // A cleared selection empties the panes.
  quick_.Reset(false, false);
  all_.Enable(true, false);
  EXPECT_EQ(quick_.cbbScreenSize->count(), 0);
  EXPECT_EQ(quick_.cbbDisplayRatio->count(), 0);
  EXPECT_EQ(quick_.cbbVideoQuality->currentText(), "普通");
  EXPECT_EQ(quick_.cbbAudioQuality->currentText(), "普通");
  EXPECT_EQ(quick_.mmoProfileDesc->toPlainText(), "未选择方案");
  EXPECT_EQ(Video().cbbCodec->count(), 0);
  EXPECT_EQ(all_.CommenFrm->edtEndTime->text(), "00:00:00");
  EXPECT_EQ(Audio().cbbVolume->currentText(), "100%");
  EXPECT_EQ(Entry().Volume, 200);  // clearing the panes leaves the entry alone
}

TEST_F(ParamPanesTest, PagesCollapseAndTheVideoPageIsStriped) {
  adapter_.SetCurrentItem(&Entry());
  // The pane is given a fixed size and shown, because isVisible and grab need a shown widget.
  all_.resize(224, 600);
  all_.show();
  EXPECT_TRUE(Video().isVisible());
  // Each click on btnVideo toggles whether the video page is shown.
  all_.btnVideo->click();
  EXPECT_FALSE(Video().isVisible());
  all_.btnVideo->click();
  EXPECT_TRUE(Video().isVisible());

  // Pixels at y=1 and y=row+1 sit in neighbouring rows and must have different colours; the pixel
  // at x=kLabelWidth has a third colour.
  const QImage page = Video().grab().toImage();
  const int row = TParamPageFrm::kRowHeight;
  EXPECT_EQ(page.pixelColor(40, 1), QColor(220, 233, 242));
  EXPECT_EQ(page.pixelColor(40, row + 1), QColor(245, 250, 255));
  EXPECT_EQ(page.pixelColor(TParamPageFrm::kLabelWidth, 2), QColor(198, 198, 198));
  // Hidden again so the shown window does not outlast the test.
  all_.hide();
}

}  // namespace
}  // namespace corvell
