#include "jobs/effect_editor.h"

#include <gtest/gtest.h>

#include "jobs/preview_transport.h"

namespace corvell {
namespace {

constexpr int W = TEffectEditor::kAreaWidth;   // 345
constexpr int H = TEffectEditor::kAreaHeight;  // 260

// A press at `from`, moves to each point with the left button held, and the release, all in
// the box's coordinates at the time of the press.
void Drag(TEffectEditor& editor, TEdPoint from, std::initializer_list<TEdPoint> path) {
  editor.CropPress(from, true);
  for (TEdPoint p : path) editor.CropMove(p, true);
  editor.CropRelease();
}

TEST(MarginText, ShortestDecimalCutToFourCharacters) {
  const struct {
    long double percent;
    const char* text;
  } cases[] = {
      {37 * 100.0L / 260, "14.2"},  // 14.2307...
      {1 * 100.0L / 345, "0.28"},   // 0.2898...
      {100, "100"},
      {0, "0"},
      {12.5, "12.5"},
      {7, "7"},
      {-0.77L, "0"},  // a box beyond the area's border
      {123.4L, "123"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarginText(c.percent), c.text) << double(c.percent);
}

TEST(CropBox, HitTestFindsEachHandleAndItsCursor) {
  TCropBoxEditor box(W, H);
  // R is the area inset by 2: corners (2,2) and (343,258), midpoints x 172, y 130.
  const struct {
    TEdPoint p;
    bool handle;
    TCropCursor cursor;
  } cases[] = {
      {{2, 2}, true, TCropCursor::SizeNWSE},     {{344, 259}, true, TCropCursor::SizeNWSE},
      {{341, 0}, true, TCropCursor::SizeNESW},   {{1, 257}, true, TCropCursor::SizeNESW},
      {{172, 3}, true, TCropCursor::SizeNS},     {{170, 258}, true, TCropCursor::SizeNS},
      {{343, 130}, true, TCropCursor::SizeWE},   {{0, 128}, true, TCropCursor::SizeWE},
      {{345, 260}, false, TCropCursor::SizeAll},  // handles are half-open squares
      {{4, 4}, false, TCropCursor::SizeAll},     {{100, 100}, false, TCropCursor::SizeAll},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(box.HitTest(c.p), c.handle) << c.p.X << "," << c.p.Y;
    EXPECT_EQ(box.Cursor(), c.cursor) << c.p.X << "," << c.p.Y;
  }
}

TEST(CropBox, NothingHappensOnMovesBeforeTheFirstPressAndTheBandShowsWhileDragging) {
  TEffectEditor editor;
  editor.CropMove({2, 2}, false);
  EXPECT_EQ(editor.Crop().Cursor(), TCropCursor::SizeAll);  // not armed yet

  editor.CropPress({343, 258}, true);  // bottom-right handle
  EXPECT_TRUE(editor.Crop().Resizing());
  EXPECT_FALSE(editor.Crop().BandVisible());
  EXPECT_EQ(editor.Crop().Band(), (TEdRect{2, 2, 341, 256}));
  editor.CropMove({300, 200}, true);
  EXPECT_TRUE(editor.Crop().BandVisible());
  EXPECT_EQ(editor.Crop().Cursor(),
            TCropCursor::SizeNWSE);  // the grabbed handle's, not (300,200)'s
  EXPECT_EQ(editor.Crop().Band(), (TEdRect{2, 2, 298, 198}));
  editor.CropRelease();
  EXPECT_FALSE(editor.Crop().BandVisible());
  EXPECT_EQ(editor.Crop().Box(), (TEdRect{0, 0, 302, 202}));
  EXPECT_EQ(editor.Crop().RightMask(), 43);
  EXPECT_EQ(editor.Crop().BottomMask(), 58);
  EXPECT_EQ(editor.MarginTexts(), (std::array<std::string, 4>{"0", "0", "12.4", "22.3"}));
  editor.CropMove({100, 100}, false);  // armed now: the cursor follows the pointer
  EXPECT_EQ(editor.Crop().Cursor(), TCropCursor::SizeAll);
}

TEST(CropBox, BottomRightHandleDraggedUpPastTheTopEdgeTurnsTheBandOver) {
  TEffectEditor editor;
  TMediaInfo entry;
  entry.CropEft = std::make_unique<TCropEft>();
  *entry.CropEft = {true, 0, 20, 0, 20};
  editor.Load(&entry);
  ASSERT_EQ(editor.Crop().Box(), (TEdRect{0, 52, 345, 156}));  // R spans y 54 to 206

  editor.CropPress({343, 154}, true);
  editor.CropMove({343, 10 - 52}, true);  // area y 10: above the old top edge
  EXPECT_EQ(editor.Crop().Band(), (TEdRect{2, 10, 341, 44}));
  editor.CropRelease();
  EXPECT_EQ(editor.Crop().Box(), (TEdRect{0, 8, 345, 48}));
  EXPECT_EQ(editor.Crop().TopMask(), 8);
  EXPECT_EQ(editor.Crop().BottomMask(), 204);
  EXPECT_EQ(editor.MarginTexts(), (std::array<std::string, 4>{"3.07", "0", "0", "78.4"}));
}

TEST(CropBox, BandsStopAtTheAreaBordersAndMarginsNeverGoNegative) {
  TEffectEditor editor;
  TMediaInfo entry;
  entry.CropEft = std::make_unique<TCropEft>();
  *entry.CropEft = {true, 10, 10, 10, 10};
  editor.Load(&entry);
  ASSERT_EQ(editor.Crop().Box(), (TEdRect{34, 26, 276, 208}));  // R is 272 x 204

  // Moved far right and down: the band (R's size) stops at the right and bottom borders.
  Drag(editor, {100, 100}, {{900, 900}});
  EXPECT_EQ(editor.Crop().Box(), (TEdRect{W - 272 - 2, H - 204 - 2, 276, 208}));
  EXPECT_EQ(editor.MarginTexts()[2], "0");  // right: the box reaches 2 pixels past the border
  EXPECT_EQ(editor.MarginTexts()[3], "0");

  // The left handle dragged beyond the left border: the band's left edge stops at 0.
  const TEdRect box = editor.Crop().Box();
  Drag(editor, {2, box.Height / 2}, {{-500, box.Height / 2}});
  EXPECT_EQ(editor.Crop().Box().Left, -2);
  EXPECT_EQ(editor.Crop().Box().Right(), box.Right());
  EXPECT_EQ(editor.Crop().LeftMask(), 0);
  EXPECT_EQ(editor.MarginTexts(), (std::array<std::string, 4>{"20.7", "0", "0", "0"}));

  // The top edge dragged to area y 39: the box's top is 37 (14.2307... percent).
  Drag(editor, {editor.Crop().Box().Width / 2, 2}, {{editor.Crop().Box().Width / 2, 39 - 54}});
  EXPECT_EQ(editor.Crop().Box().Top, 37);
  EXPECT_EQ(editor.MarginTexts()[0], "14.2");
}

TEST(PictureArea, APictureKeepsItsShapeAndTheMarginsArePercentOfIt) {
  struct TCase {
    const char* Size;
    TEdRect Place;
  };
  const TCase cases[] = {
      {"1280x720", {0, 33, W, 194}},  // wide: full width, bands above and below
      {"720x1280", {99, 0, 146, H}},  // a phone clip upright: narrow, full height
      {"320x240", {0, 0, W, H}},      // within 1% of the area's shape: the whole area
      {"", {0, 0, W, H}},             // no video size known
      {"0x0", {0, 0, W, H}},
      {"junk", {0, 0, W, H}},
      {"100000x1", {0, 129, W, 1}},  // never nothing
  };
  for (const TCase& c : cases) EXPECT_EQ(PictureInArea(c.Size, W, H), c.Place) << c.Size;

  // The box spans the picture, and what it cuts is a percentage of the picture.
  TMediaInfo entry;
  TEffectEditor editor;
  editor.SetPictureArea(146, H);
  editor.Load(&entry);
  EXPECT_EQ(editor.Crop().Box(), (TEdRect{0, 0, 146, H}));
  Drag(editor, {2, H - 2}, {{73, H / 2}});  // the bottom-left handle to the middle
  editor.ApplyCrop();
  ASSERT_TRUE(entry.CropEft);
  EXPECT_NEAR(double(entry.CropEft->Left), 50, 1.5);
  EXPECT_NEAR(double(entry.CropEft->Bottom), 50, 1.5);
  EXPECT_NEAR(double(entry.CropEft->Top), 0, 0.5);
  EXPECT_NEAR(double(entry.CropEft->Right), 0, 0.5);
}

TEST(CropApply, ZeroMarginsAfterADragEnableApplyAndTheResetShowsPercentAndDisablesIt) {
  TEffectEditor editor;
  TMediaInfo entry;
  editor.Load(&entry);
  EXPECT_FALSE(editor.CropApplyEnabled());

  Drag(editor, {100, 100}, {{101, 100}, {100, 100}});  // moved and put back
  EXPECT_EQ(editor.MarginTexts(), (std::array<std::string, 4>{"0", "0", "0", "0"}));
  EXPECT_TRUE(editor.CropApplyEnabled());
  editor.ApplyCrop();
  ASSERT_TRUE(entry.CropEft);
  EXPECT_TRUE(entry.CropEft->Enabled);
  EXPECT_EQ(entry.CropEft->Top, 0);

  // A right-button press does not drag; its release still rewrites the fields.
  editor.CropPress({100, 100}, false);
  editor.CropMove({200, 200}, false);
  EXPECT_FALSE(editor.Crop().BandVisible());

  Drag(editor, {343, 258}, {{298, 197}});  // right mask 45, bottom mask 61
  editor.ApplyCrop();
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Right), 13.0);   // "13.0" cut from 13.04...
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Bottom), 23.4);  // "23.4" cut from 23.46...

  editor.ResetCrop();
  EXPECT_EQ(editor.MarginTexts(), (std::array<std::string, 4>{"0%", "0%", "0%", "0%"}));
  EXPECT_FALSE(editor.CropApplyEnabled());
  EXPECT_FALSE(entry.CropEft);
  EXPECT_EQ(editor.Crop().Box(), (TEdRect{0, 0, W, H}));
  EXPECT_EQ(editor.Crop().RightMask(), 0);
}

TEST(Trim, RestoredTrimWithOnlyANewEndAppliesTheRestoredStart) {
  TMediaInfo entry;
  entry.DurationEft = std::make_unique<TDurationEft>();
  *entry.DurationEft = {true, 2'000'000, 60, 3'000'000, 150};
  TEffectEditor editor;
  editor.Load(&entry);
  EXPECT_EQ(editor.StartText(), "00:00:02");
  EXPECT_EQ(editor.EndText(), "00:00:05");
  EXPECT_EQ(editor.SelStart(), 60);
  EXPECT_EQ(editor.SelEnd(), 150);
  EXPECT_FALSE(editor.TrimApplyEnabled());

  editor.Slider().FileOpened(10'000'000, 300);
  editor.Slider().SliderChanged(210);  // 7 s
  editor.MarkEnd(210);
  EXPECT_TRUE(editor.TrimApplyEnabled());
  editor.Finish();
  EXPECT_TRUE(entry.DurationEft->Enabled);
  EXPECT_EQ(entry.DurationEft->StartTime, 2'000'000);
  EXPECT_EQ(entry.DurationEft->Duration, 5'000'000);
  EXPECT_EQ(entry.DurationEft->SelStart, 60);
  EXPECT_EQ(entry.DurationEft->SelEnd, 210);
}

TEST(Trim, AfterAResetAnEndAloneAppliesStartZeroAndAnEndBeforeTheStartCannotBeApplied) {
  TMediaInfo entry;
  entry.DurationEft = std::make_unique<TDurationEft>();
  *entry.DurationEft = {true, 2'000'000, 60, 3'000'000, 150};
  TEffectEditor editor;
  editor.Load(&entry);
  editor.Slider().FileOpened(10'000'000, 300);
  editor.ResetTrim();
  EXPECT_FALSE(entry.DurationEft);
  EXPECT_EQ(editor.StartText(), "00:00:00");

  editor.Slider().SliderChanged(120);  // 4 s
  editor.MarkEnd(120);
  ASSERT_TRUE(entry.DurationEft);  // created by the mark, not applied yet
  EXPECT_FALSE(entry.DurationEft->Enabled);
  editor.ApplyTrim();
  EXPECT_TRUE(entry.DurationEft->Enabled);
  EXPECT_EQ(entry.DurationEft->StartTime, 0);
  EXPECT_EQ(entry.DurationEft->Duration, 4'000'000);

  editor.Slider().SliderChanged(150);  // 5 s: a start after the end
  editor.MarkStart(150);
  EXPECT_FALSE(editor.TrimApplyEnabled());
  editor.ApplyTrim();  // refused: the applied trim stays as it was
  EXPECT_EQ(entry.DurationEft->StartTime, 0);
  EXPECT_EQ(entry.DurationEft->Duration, 4'000'000);
}

// The marks take the time the editor shows when they are pressed: while the file plays, while it
// is paused, after a drag of the handle and while the handle is held.
TEST(Trim, MarksTakeTheShownTimeWhetherPlayingPausedOrDragged) {
  enum class THow { Playing, Paused, Dragged, Held };
  struct TCase {
    THow How;
    int64_t Start, End;  // µs the picture shows (Dragged, Held: where the hand puts the handle)
    std::string StartText, EndText;
  };
  const TCase cases[] = {
      {THow::Playing, 2'100'000, 12'300'000, "00:00:02", "00:00:12"},
      {THow::Paused, 3'000'000, 9'000'000, "00:00:03", "00:00:09"},
      {THow::Dragged, 1'000'000, 8'000'000, "00:00:01", "00:00:08"},
      {THow::Held, 4'000'000, 6'000'000, "00:00:04", "00:00:06"},
  };
  constexpr int64_t kDuration = 20'000'000;
  constexpr int kMax = 200;  // 0.1 s a pixel
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.How));
    TMediaInfo entry;
    TEffectEditor editor;
    editor.Load(&entry);
    TPreviewTransport transport(editor.Slider(), {[&] {
                                                    transport.FileOpened(kDuration, kMax);
                                                    return true;
                                                  },
                                                  [] {}, [](int64_t) {}, [] {}});
    transport.Choose(true);
    transport.PlayPause();
    const auto showAndMark = [&](int64_t at, bool start) {
      switch (c.How) {
        case THow::Playing:
          transport.Position(at);
          break;
        case THow::Paused:
          if (transport.State() == TPreviewState::Playing) transport.PlayPause();
          transport.Position(at);  // the picture the pause shows
          break;
        case THow::Dragged:
          transport.Position(at + 5'000'000);  // playing somewhere else before the drag
          transport.SliderPressed();
          transport.SliderMoved(int(at * kMax / kDuration));
          transport.SliderReleased();
          break;
        case THow::Held:
          transport.SliderPressed();
          transport.SliderMoved(int(at * kMax / kDuration));
          transport.Position(at + 2'000'000);  // a late report while the hand holds it
          break;
      }
      const int handle = editor.Slider().Value();
      if (start) {
        editor.MarkStart(handle);
      } else {
        editor.MarkEnd(handle);
      }
      if (c.How == THow::Held) transport.SliderReleased();
    };
    showAndMark(c.Start, true);
    showAndMark(c.End, false);
    EXPECT_EQ(editor.StartText(), c.StartText);
    EXPECT_EQ(editor.EndText(), c.EndText);
    EXPECT_EQ(editor.MarkStartTime(), c.Start);
    EXPECT_EQ(editor.MarkEndTime(), c.End);
    EXPECT_EQ(editor.SelStart(), int(c.Start * kMax / kDuration));
    EXPECT_EQ(editor.SelEnd(), int(c.End * kMax / kDuration));
    ASSERT_TRUE(editor.TrimApplyEnabled());
    editor.Finish();
    ASSERT_TRUE(entry.DurationEft);
    EXPECT_TRUE(entry.DurationEft->Enabled);
    EXPECT_EQ(entry.DurationEft->StartTime, c.Start);
    EXPECT_EQ(entry.DurationEft->Duration, c.End - c.Start);
  }
}

TEST(Watermark, BlankTextDisablesApplyAndThePositionFields) {
  TEffectEditor editor;
  EXPECT_TRUE(editor.WatermarkChecked());
  for (const char* text : {"", "   ", " \t "}) {
    editor.SetWatermarkText("mark");
    ASSERT_TRUE(editor.WatermarkApplyEnabled());
    editor.SetWatermarkText(text);
    EXPECT_FALSE(editor.WatermarkApplyEnabled()) << '"' << text << '"';
    EXPECT_FALSE(editor.WatermarkFieldsEnabled());
    EXPECT_EQ(editor.LabelCaption(), "mark");  // the label keeps the last usable text
  }
  editor.SetWatermarkText(" zAzi ");
  EXPECT_EQ(editor.LabelCaption(), " zAzi ");
}

TEST(Watermark, LabelSitsInPercentOfTheCropBoxAndApplyWritesTheFields) {
  TMediaInfo entry;
  entry.VideoSize = "320x240";
  entry.VSize = kIgnoreMe;
  TEffectEditor editor;
  editor.Load(&entry);
  Drag(editor, {172, 2}, {{172, 28}});  // top edge down: box top 26
  ASSERT_EQ(editor.Crop().Box().Top, 26);
  editor.SetWatermarkText("zAzi");
  editor.SetWatermarkTop(10);
  editor.SetWatermarkLeft(0);
  EXPECT_EQ(editor.LabelPosition(), (TEdPoint{0, 26 + int(0.1 * 234)}));
  editor.SetWatermarkLeft(50);
  EXPECT_EQ(editor.LabelPosition().X, 172);

  // Without a chosen font the label shows the conversion's default font, scaled from the
  // 240-line output picture to the 234 lines the box keeps.
  EXPECT_EQ(editor.LabelFont(), (TWatermarkFont{"Tahoma", 18, 0xFFFFFF, fsBold}));
  EXPECT_EQ(editor.LabelPixelSize(), 23);  // 24 px * 234 / 240

  const TWatermarkFont red{"DejaVu Sans", 30, 0x0000FF, fsItalic};
  editor.SetChosenFont(red);
  EXPECT_EQ(editor.LabelFont(), red);
  editor.ApplyWatermark();
  ASSERT_TRUE(entry.WaterMarkEft);
  EXPECT_TRUE(entry.WaterMarkEft->Enabled);
  EXPECT_EQ(entry.WaterMarkEft->Text, "zAzi");
  EXPECT_EQ(entry.WaterMarkEft->Top, 10);
  EXPECT_EQ(entry.WaterMarkEft->Left, 50);
  EXPECT_EQ(entry.WaterMarkEft->FontName, "DejaVu Sans");
  EXPECT_EQ(entry.WaterMarkEft->FontColor, 0x0000FFu);

  editor.ResetWatermark();
  EXPECT_FALSE(entry.WaterMarkEft);
  EXPECT_FALSE(editor.WatermarkChecked());
  EXPECT_EQ(editor.LabelCaption(), TEffectEditor::kSampleCaption);
  EXPECT_EQ(editor.LabelFont().Name, "Tahoma");  // what an apply now would draw with
  EXPECT_FALSE(editor.ChosenFont());
}

TEST(Finish, AppliesOnlyTheEnabledPagesAndRestoredPagesApplyTheirOwnValuesAgain) {
  TMediaInfo entry;
  TEffectEditor editor;
  editor.Load(&entry);
  editor.Finish();  // no change: nothing written
  EXPECT_FALSE(entry.DurationEft);
  EXPECT_FALSE(entry.CropEft);
  EXPECT_FALSE(entry.WaterMarkEft);

  editor.SetWatermarkText("only this");
  editor.Finish();
  EXPECT_FALSE(entry.CropEft);
  ASSERT_TRUE(entry.WaterMarkEft);
  EXPECT_EQ(entry.WaterMarkEft->Text, "only this");

  entry.CropEft = std::make_unique<TCropEft>();
  *entry.CropEft = {true, 33.333333, 14.2, 0, 0.28};
  entry.WaterMarkEft->FontName = "DejaVu Serif";
  entry.WaterMarkEft->FontSize = 12;
  entry.WaterMarkEft->Top = 40;
  TEffectEditor again;
  again.Load(&entry);
  EXPECT_TRUE(again.CropApplyEnabled());
  EXPECT_TRUE(again.WatermarkApplyEnabled());
  EXPECT_FALSE(again.TrimApplyEnabled());
  EXPECT_EQ(again.MarginTexts(), (std::array<std::string, 4>{"14.2", "33.333333", "0", "0.28"}));
  EXPECT_EQ(again.WatermarkTop(), 40);
  EXPECT_EQ(again.LabelFont().Name, "DejaVu Serif");
  ASSERT_TRUE(again.StoredFont());
  EXPECT_EQ(again.StoredFont()->Size, 12);
  again.Finish();
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Left), 33.333333);
  EXPECT_DOUBLE_EQ(double(entry.CropEft->Top), 14.2);
  EXPECT_EQ(entry.WaterMarkEft->Top, 40);
  EXPECT_EQ(entry.WaterMarkEft->FontName, "DejaVu Serif");  // no font chosen: the stored one stays

  again.ClearAll();
  EXPECT_FALSE(entry.DurationEft);
  EXPECT_FALSE(entry.CropEft);
  EXPECT_FALSE(entry.WaterMarkEft);
}

TEST(PreviewSlider, PositionReportsMoveTheHandleAndTheUsersMovesSeek) {
  TPreviewSlider slider;
  slider.FileOpened(10'000'000, 200);
  EXPECT_EQ(slider.DurationText(), "00:00:10");
  EXPECT_FALSE(slider.Position(0));  // the handle is at 0 already
  const auto moved = slider.Position(5'000'000);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 100);
  EXPECT_EQ(slider.TimeText(), "00:00:05");
  EXPECT_FALSE(slider.Position(5'020'000));        // the same pixel
  EXPECT_FALSE(slider.Position(6'500'000, true));  // held by the user: handle and label stay
  EXPECT_EQ(slider.TimeText(), "00:00:05");
  EXPECT_EQ(slider.Value(), 100);

  const auto seek = slider.SliderChanged(150);  // the user's
  ASSERT_TRUE(seek);
  EXPECT_EQ(*seek, 7'500'000);
  EXPECT_EQ(slider.TimeText(), "00:00:07");  // at once, before any picture there
  EXPECT_EQ(slider.SliderTime(), 7'500'000);
  EXPECT_FALSE(slider.Position(5'040'000));  // the report in flight does not pull it back
  EXPECT_TRUE(slider.Position(7'600'000));

  EXPECT_FALSE(slider.Ended());
  slider.Position(10'000'000);
  EXPECT_TRUE(slider.Ended());
  EXPECT_FALSE(slider.Position(-1));  // no time stamp: the label changes, the slider does not
  slider.Reset();
  EXPECT_EQ(slider.TimeText(), "00:00:00");
  EXPECT_EQ(slider.DurationText(), "00:00:00");
  EXPECT_EQ(slider.Value(), 0);

  TPreviewSlider unknown;  // a file without a duration never moves the slider nor ends
  unknown.FileOpened(0, 200);
  unknown.Position(0);
  EXPECT_FALSE(unknown.Position(3'000'000));
  EXPECT_FALSE(unknown.Ended());
  EXPECT_EQ(unknown.SliderChanged(50), std::nullopt);
}

}  // namespace
}  // namespace corvell
