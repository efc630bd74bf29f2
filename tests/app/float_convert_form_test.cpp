/*
 * Tests the floating profile picker against a small generated catalogue of two categories holding
 * eight and nine profiles plus one empty category, with or without copied pictures. Each test
 * builds a TFloatConvertForm over the fixture's adapter. It drives the form with pointer moves,
 * synthetic hover events, and key and mouse clicks, then checks lists, scroll buttons, timers,
 * tool tips and drawn pixels. The base fixture records every profile applied through the
 * ConversionList slot in applied_, so tests can assert that pointing or hovering applies nothing.
 * The list fixture hands that slot to a TConversionList and checks which rows a click changes.
 */
#include "app/float_convert_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "jobs/conversion_list.h"
#include "jobs/task_encoder.h"
#include "main_window_support.h"
#include "profiles/pf_data_adapter.h"
#include "profiles/temp_catalogue.h"

namespace corvell {
namespace {

namespace fs = std::filesystem;
using test::MovePointer;
using test::TempCatalogue;

// 60 CJK characters: far wider than the description line.
std::string LongText() {
  std::string text;
  // Each pass appends one three-byte UTF-8 sequence, so the std::string holds 180 bytes while
  // QString::fromStdString yields 60 characters; the tool tip test cuts that at 48.
  for (int i = 0; i < 60; ++i) text += "\xE8\xA7\x86";
  return text;
}

// A catalogue of 8 and 9 profiles and a category whose view name has blanks; the pictures are
// copied from the shipped ones unless a test leaves them out.
class PickerCatalogue {
 public:
  // Profile both writes each profile file through files_ and returns the href entry that links it
  // into general.xml, so the catalogue is complete once general.xml is written.
  explicit PickerCatalogue(bool pictures) {
    std::string general = "<general><name>n</name><catalog>";
    general += R"(<category name="eight" icon="0" viewname="Eight">)";
    for (int i = 0; i < 8; ++i) general += Profile("e", i, "short");
    general += R"(</category><category name="nine" icon="1" viewname="Nine">)";
    // Only n0 gets the long description; every other profile reads "short", so the tool tip test
    // can compare a cut item with an uncut one.
    for (int i = 0; i < 9; ++i) general += Profile("n", i, i == 0 ? LongText() : "short");
    // A self-closing category has no profiles, which gives the empty profile list case; its view
    // name also carries the blanks checked through CategoryViewRole.
    general += R"(</category><category name="blank" icon="2" viewname="My Video Files"/>)";
    general += "</catalog></general>";
    files_.Write("general.xml", general);
    // With pictures off the Resource folder is never created, so the adapter and form find no
    // images at all.
    if (pictures) {
      fs::create_directories(ResourceDir());
      for (const char* name :
           {"mp4.jpg", "category16_00.png", "category16_01.png", "category16_02.png"}) {
        // copy_file without options throws if the source is missing or the target already exists,
        // so a missing shipped picture fails the fixture loudly.
        fs::copy_file(fs::path(CORVELL_SOURCE_DIR) / "data/Resource" / name, ResourceDir() / name);
      }
    }
  }
  std::string AppDir() const { return files_.AppDir(); }
  fs::path ResourceDir() const { return fs::path(files_.AppDir()) / "Resource"; }

 private:
  // The unique id, name and full name all equal prefix plus index, for example "n3", which is what
  // tests compare against Name.
  std::string Profile(const std::string& prefix, int i, const std::string& desc) {
    const std::string name = prefix + std::to_string(i);
    files_.Write(name + ".xml", "<profile unique_id=\"" + name + "\"><name>" + name +
                                    "</name><full_name>" + name + "</full_name><desc>" + desc +
                                    "</desc><icon>i</icon><catalog>c</catalog>"
                                    "<ext_name items=\"mp4\">mp4</ext_name></profile>");
    return "<profile href=\"" + name + ".xml\"/>";
  }

  TempCatalogue files_;
};

// Sends enter or leave straight to the widget, so whatever the form does on hover runs at once,
// with no real cursor movement.
void Hover(QWidget* button, bool enter) {
  if (enter) {
    // (2, 2) is a point inside the button in local coordinates; mapToGlobal supplies the matching
    // screen position.
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(button, &event);
  } else {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(button, &event);
  }
}

class FloatConvertFormTest : public ::testing::Test {
 protected:
  // The pictures flag defaults to true; the without-pictures fixture passes false.
  explicit FloatConvertFormTest(bool pictures = true) : catalogue_(pictures) {}
  void SetUp() override {
    ASSERT_TRUE(adapter_.Loaded());
    // The registration lives in listener_ for the whole test; each applied profile pointer is
    // appended in call order.
    listener_ = adapter_.RegisterProfileHandler(
        TProfileSlot::ConversionList, [this](const TProfile* p) { applied_.push_back(p); });
  }

  PickerCatalogue catalogue_;
  // Declared after catalogue_, so the catalogue's files exist when the adapter loads from AppDir;
  // swapping the two members would read an unconstructed catalogue.
  TPfDataAdapter adapter_{catalogue_.AppDir()};
  std::vector<const TProfile*> applied_;
  TAdapterRegistration listener_;
};

TEST_F(FloatConvertFormTest, ShowsTheCategoriesWithTheirPictures) {
  TFloatConvertForm form(adapter_);
  EXPECT_EQ(form.size(), QSize(492, 409));
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.btnUp->text(), "上一项");
  EXPECT_EQ(form.btnDown->text(), "下一项");
  EXPECT_EQ(form.tmrUp->interval(), 100);
  EXPECT_FALSE(form.tmrUp->isActive());
  ASSERT_NE(form.findChild<QLabel*>("lblCategoryHeader"), nullptr);
  EXPECT_EQ(form.findChild<QLabel*>("lblCategoryHeader")->text(), "转换分类");

  form.show();
  ASSERT_EQ(form.lstCategory->count(), 3);
  EXPECT_EQ(form.lstCategory->item(2)->data(TFloatConvertForm::CategoryViewRole).toString(),
            "My Video Files");
  // Category rows are 34 pixels high; the pixel scan below relies on that pitch.
  EXPECT_EQ(form.lstCategory->visualItemRect(form.lstCategory->item(0)).height(), 34);
  const QImage drawn = form.lstCategory->viewport()->grab().toImage();
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(form.lstCategory->item(row)->data(Qt::DecorationRole).value<QPixmap>().isNull());
    // Somewhere in the picture's place is a pixel that is not the white background.
    bool coloured = false;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Row 1 scans x 4..19 and y 39..54, the 16 by 16 picture place 4 pixels in and 5 pixels
        // down from the row's top.
        coloured |= drawn.pixelColor(4 + x, row * 34 + 5 + y) != QColor(Qt::white);
      }
    }
    EXPECT_TRUE(coloured) << row;
  }
  form.hide();
}

TEST_F(FloatConvertFormTest, ScrollButtonsFromNineProfilesOn) {
  TFloatConvertForm form(adapter_);
  form.show();
  MovePointer(form.lstCategory, 0);
  EXPECT_EQ(form.lstCategory->currentRow(), 0);
  // Eight profiles leave both scroll buttons disabled, while nine enable them.
  EXPECT_EQ(form.lstProfile->count(), 8);
  EXPECT_FALSE(form.btnUp->isEnabled());
  EXPECT_FALSE(form.btnDown->isEnabled());
  // The display text differs from the profile's own name; ProfileAt maps a row back to the profile
  // behind it.
  EXPECT_EQ(form.lstProfile->item(3)->text(), "Profile3");
  EXPECT_EQ(form.ProfileAt(3)->Name, "e3");
  EXPECT_EQ(form.lstProfile->visualItemRect(form.lstProfile->item(0)).height(), 44);

  MovePointer(form.lstCategory, 1);
  EXPECT_EQ(form.lstProfile->count(), 9);
  EXPECT_TRUE(form.btnUp->isEnabled());
  EXPECT_TRUE(form.btnDown->isEnabled());

  // The empty category clears the profile list and disables scrolling down.
  MovePointer(form.lstCategory, 2);  // no profiles
  EXPECT_EQ(form.lstProfile->count(), 0);
  EXPECT_FALSE(form.btnDown->isEnabled());
  form.hide();
}

TEST_F(FloatConvertFormTest, PointingSelectsWithoutApplying) {
  TFloatConvertForm form(adapter_);
  form.show();
  MovePointer(form.lstCategory, 1);
  MovePointer(form.lstProfile, 2);
  EXPECT_EQ(form.lstProfile->currentRow(), 2);
  MovePointer(form.lstProfile, 4);
  EXPECT_EQ(form.lstProfile->currentRow(), 4);
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(applied_.empty());
  EXPECT_EQ(adapter_.CurrentProfile(), nullptr);
  form.hide();
}

TEST_F(FloatConvertFormTest, HoveringNextOnTheLastProfileKeepsIt) {
  TFloatConvertForm form(adapter_);
  form.show();
  MovePointer(form.lstCategory, 1);
  // Starting from row 6 leaves two steps for tmrDown to reach the last row, 8.
  MovePointer(form.lstProfile, 6);

  Hover(form.btnDown, true);
  EXPECT_TRUE(form.tmrDown->isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.lstProfile->currentRow() == 8; }, 30000));
  // The spy is made only after row 8 is reached, so the two ticks waited for below happen on the
  // last row and must not move it.
  QSignalSpy ticks(form.tmrDown, &QTimer::timeout);
  ASSERT_TRUE(ticks.wait(5000));
  ASSERT_TRUE(ticks.wait(5000));
  EXPECT_EQ(form.lstProfile->currentRow(), 8);
  Hover(form.btnDown, false);
  // Leaving the button must stop the timer, or scrolling would go on after the pointer leaves.
  EXPECT_FALSE(form.tmrDown->isActive());

  Hover(form.btnUp, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.lstProfile->currentRow() == 0; }, 30000));
  Hover(form.btnUp, false);
  EXPECT_TRUE(applied_.empty());
  form.hide();
}

TEST_F(FloatConvertFormTest, EscapeOrAClickOutsideHidesIt) {
  QWidget window;
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The window is the form's parent, so the form opens over it as a pop-up.
  TFloatConvertForm form(adapter_, &window);

  form.move(window.mapToGlobal(QPoint(100, 100)));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Through the window, as the keyboard and the mouse send them (to the focus widget, and to the
  // pop-up while it is open).
  QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 30000));

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The form spans (100, 100) to (592, 509) in the 800 by 600 window, so (700, 550) lies outside
  // the form but still inside the window.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(700, 550));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 30000));
  EXPECT_TRUE(applied_.empty());
}

TEST_F(FloatConvertFormTest, ACutDescriptionShowsWholeAsToolTip) {
  TFloatConvertForm form(adapter_);
  form.show();
  MovePointer(form.lstCategory, 1);
  const QString whole = QString::fromStdString(LongText());
  const QString shown =
      form.lstProfile->item(0)->data(TFloatConvertForm::ProfileDescRole).toString();
  // The shown description keeps the first 48 characters and adds two dots; the tool tip carries
  // all 60.
  EXPECT_EQ(shown, whole.left(48) + "..");
  EXPECT_EQ(form.lstProfile->item(0)->toolTip(), whole);
  EXPECT_EQ(form.lstProfile->item(1)->data(TFloatConvertForm::ProfileDescRole).toString(), "short");
  EXPECT_TRUE(form.lstProfile->item(1)->toolTip().isEmpty());
  form.hide();
}

// The picture in the profile item's place: at (4, 4) of the item, 36 pixels square.
bool PictureDrawn(TFloatConvertForm& form) {
  QCoreApplication::processEvents();  // the list lays out its new items from the event loop
  const QImage drawn = form.lstProfile->viewport()->grab().toImage();
  const QColor base = form.lstProfile->palette().base().color();
  int coloured = 0;
  for (int y = 4; y < 40; ++y) {
    for (int x = 4; x < 40; ++x) coloured += drawn.pixelColor(x, y) != base;
  }
  // More than half of the 36 by 36 = 1296 pixels, that is over 648, must differ from the list's
  // base colour.
  return coloured > 36 * 36 / 2;
}

TEST_F(FloatConvertFormTest, TheProfilePictureIsReadOnce) {
  TFloatConvertForm form(adapter_);
  ASSERT_FALSE(form.ProfilePicture().isNull());
  // Gone from the folder after the picker was made: the items still draw it.
  fs::remove(catalogue_.ResourceDir() / "mp4.jpg");
  form.show();
  MovePointer(form.lstCategory, 0);
  EXPECT_TRUE(PictureDrawn(form));
  form.hide();
}

class FloatConvertFormWithoutPicturesTest : public FloatConvertFormTest {
 protected:
  FloatConvertFormWithoutPicturesTest() : FloatConvertFormTest(false) {}
};

TEST_F(FloatConvertFormWithoutPicturesTest, ItemsAreDrawnWithoutThem) {
  TFloatConvertForm form(adapter_);
  // Without mp4.jpg the form holds a null picture, and the items must still draw.
  EXPECT_TRUE(form.ProfilePicture().isNull());
  form.show();
  MovePointer(form.lstCategory, 0);
  ASSERT_EQ(form.lstProfile->count(), 8);
  EXPECT_FALSE(PictureDrawn(form));
  EXPECT_TRUE(form.lstCategory->item(0)->data(Qt::DecorationRole).value<QPixmap>().isNull());
  // The texts still show: the first line starts 10 pixels in.
  QCoreApplication::processEvents();
  const QImage drawn = form.lstProfile->viewport()->grab().toImage();
  bool text = false;
  for (int y = 6; y < 20; ++y) {
    // Any pixel darker than lightness 200 in that strip counts as drawn text on the light base.
    for (int x = 10; x < 30; ++x) text |= drawn.pixelColor(x, y).lightness() < 200;
  }
  EXPECT_TRUE(text);
  form.hide();
}

// The list applies a clicked profile to the selected rows, or to the current row only when the
// picker was opened from a row.
class FloatConvertFormListTest : public FloatConvertFormTest {
 protected:
  void SetUp() override {
    FloatConvertFormTest::SetUp();
    listener_.Reset();  // the list takes the slot
    list_ = std::make_unique<TConversionList>(adapter_, MakeEngineEncoder());
    // The callback is read when a profile is applied, so flipping forEntry_ switches between the
    // selection mode and the single-row mode.
    list_->PickerForEntry = [this] { return forEntry_; };
    ASSERT_EQ(
        list_->AddFiles({test::FixturePath(test::kH264Aac), test::FixturePath(test::kMpeg4Mp3Avi)}),
        2);
  }
  // list_ is released here, before the fixture's own members such as adapter_ are destroyed.
  void TearDown() override { list_.reset(); }

  void ClickProfile(TFloatConvertForm& form, int category, int row) {
    form.show();
    MovePointer(form.lstCategory, category);
    MovePointer(form.lstProfile, row);
    // The click lands in the centre of the row the pointer was just moved to.
    const QPoint at = form.lstProfile->visualItemRect(form.lstProfile->item(row)).center();
    QTest::mouseClick(form.lstProfile->viewport(), Qt::LeftButton, {}, at);
  }

  std::unique_ptr<TConversionList> list_;
  bool forEntry_ = false;
};

TEST_F(FloatConvertFormListTest, AClickAppliesTheProfileToTheSelectionOrToOneRow) {
  const auto& rows = list_->Rows();
  // Both rows are selected, so the first click must reach each of them.
  list_->SelectAll();
  ASSERT_EQ(list_->Selection().size(), 2u);
  TFloatConvertForm form(adapter_);

  ClickProfile(form, 1, 3);
  EXPECT_FALSE(form.isVisible());
  const TProfile* n3 = adapter_.CurrentProfile();
  ASSERT_NE(n3, nullptr);
  EXPECT_EQ(n3->Name, "n3");
  EXPECT_EQ(rows[0]->Info().Profile, n3);
  EXPECT_EQ(rows[1]->Info().Profile, n3);

  // From a row's profile picture: only the current row takes it.
  forEntry_ = true;
  ClickProfile(form, 0, 5);
  const TProfile* e5 = adapter_.CurrentProfile();
  ASSERT_EQ(e5->Name, "e5");
  const TMediaInfo* current = adapter_.CurrentItem();
  ASSERT_NE(current, nullptr);
  for (const auto& row : rows) {
    // Only the adapter's current item takes e5, and every other row keeps n3 from the first click.
    EXPECT_EQ(row->Info().Profile, &row->Info() == current ? e5 : n3) << row->Key();
  }
}

}  // namespace
}  // namespace corvell
