#pragma once

// What the effects editor does, without its widgets: the trim marks, the crop box that the user
// drags and sizes in the edit area with its rubber band, the margins it gives, the watermark
// text and its place, and the writing of the entry's effects. The window only shows this state
// and forwards the user's input, so every rule here can be driven without a display.

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "jobs/media_info.h"
#include "jobs/preview_slider.h"

namespace corvell {

struct TEdPoint {
  int X = 0, Y = 0;
  bool operator==(const TEdPoint&) const = default;
};

struct TEdRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool Contains(TEdPoint p) const {
    return p.X >= Left && p.X < Right() && p.Y >= Top && p.Y < Bottom();
  }
  bool operator==(const TEdRect&) const = default;
};

// The pointer shapes of the crop box.
enum class TCropCursor { SizeAll, SizeNWSE, SizeNESW, SizeNS, SizeWE };

// A margin as its field shows it: the value's shortest decimal text cut to 4 characters,
// negative values as 0 (14.2307... as "14.2", 0.2898... as "0.28", 100 as "100").
std::string MarginText(long double percent);

// The crop box inside the edit area, in the area's coordinates. The box draws its outline R (the
// box inset by 2 pixels) with a handle on each corner and side midpoint; dragging a handle sizes
// the box, dragging elsewhere moves it. While the pointer is down a rubber band shows where the
// box will go; the release applies it.
class TCropBoxEditor {
 public:
  static constexpr int kInset = 2;  // R inside the box
  static constexpr int kHandleSize = 4;

  TCropBoxEditor(int areaWidth, int areaHeight);

  int AreaWidth() const { return areaW_; }
  int AreaHeight() const { return areaH_; }
  const TEdRect& Box() const { return box_; }
  // R in the box's own coordinates.
  TEdRect Outline() const;
  // The handle points in box coordinates, in the order the hit test tries them: top-left,
  // bottom-right, top-right, bottom-left, top middle, bottom middle, right middle, left middle.
  std::array<TEdPoint, 8> Handles() const;
  static TEdRect HandleRect(TEdPoint centre) {
    return {centre.X - kHandleSize / 2, centre.Y - kHandleSize / 2, kHandleSize, kHandleSize};
  }

  // Points are in box coordinates, as the box's mouse events give them. HitTest sets Cursor()
  // and answers whether a handle was hit.
  bool HitTest(TEdPoint p);
  void Press(TEdPoint p, bool leftButton);
  void Move(TEdPoint p, bool leftHeld);
  void Release();

  TCropCursor Cursor() const { return resizing_ ? grab_ : cursor_; }
  bool PressArmed() const { return armed_; }
  bool Resizing() const { return resizing_; }
  bool BandVisible() const { return bandVisible_; }
  const TEdRect& Band() const { return band_; }  // area coordinates

  // The box for stored margins (percent), or the whole area.
  void SetMargins(long double left, long double top, long double right, long double bottom);
  void ResetBox();

  // The preview area's masks follow the box: the heights of the top and bottom masks and the
  // widths of the left and right ones (0 for a box that reaches beyond the area).
  int TopMask() const;
  int LeftMask() const;
  int RightMask() const;
  int BottomMask() const;

 private:
  TEdRect OutlineInArea() const;
  void ResizeBand(TEdPoint pointer);

  int areaW_, areaH_;
  TEdRect box_;
  TEdRect band_;
  bool bandVisible_ = false;
  bool armed_ = false;
  bool resizing_ = false;
  TEdPoint pressPoint_;
  TCropCursor cursor_ = TCropCursor::SizeAll;
  TCropCursor grab_ = TCropCursor::SizeAll;
};

// A font as the watermark uses it (see TWarterMarkEft).
struct TWatermarkFont {
  std::string Name;
  int32_t Size = 0;    // points
  uint32_t Color = 0;  // 0x00BBGGRR
  uint8_t Style = 0;   // TFontStyle bits
  bool operator==(const TWatermarkFont&) const = default;
};

// Where the picture of a source whose frame is `videoSize` ("WxH", upright) lies in an edit area
// of `areaWidth` x `areaHeight`: as large as fits in its own shape, centred (a phone clip
// upright and narrow). A shape within 1% of the area's, or an unknown size, takes the whole area.
TEdRect PictureInArea(const std::string& videoSize, int areaWidth, int areaHeight);

class TEffectEditor {
 public:
  static constexpr int kAreaWidth = 345;
  static constexpr int kAreaHeight = 260;
  // The label's text until the user types one; shown through the translations (SampleCaption).
  static constexpr char kSampleCaption[] = QT_TRANSLATE_NOOP("TEffectEditor", "示例水印文字");
  static std::string SampleCaption();

  explicit TEffectEditor(int areaWidth = kAreaWidth, int areaHeight = kAreaHeight);

  // The crop box's area becomes the picture's (its width and height in pixels of the window),
  // so that the margins are percentages of the picture. Before Load.
  void SetPictureArea(int width, int height) { crop_ = TCropBoxEditor(width, height); }

  // Takes the entry (none: the pages still work, applying writes nothing) and loads the pages
  // from its enabled effects, each page from its own effect only.
  void Load(TMediaInfo* entry);
  TMediaInfo* Entry() const { return entry_; }

  // The position slider and time labels of the editor's player.
  TPreviewSlider& Slider() { return slider_; }
  const TPreviewSlider& Slider() const { return slider_; }

  // Trim page. The marks take the time under the slider (Slider().SliderTime()) and the
  // slider's position, which becomes the selection's start or end.
  void MarkStart(int sliderPosition);
  void MarkEnd(int sliderPosition);
  void ApplyTrim();
  void ResetTrim();
  int64_t MarkStartTime() const { return markStart_; }
  int64_t MarkEndTime() const { return markEnd_; }
  int SelStart() const { return selStart_; }
  int SelEnd() const { return selEnd_; }
  const std::string& StartText() const { return startText_; }
  const std::string& EndText() const { return endText_; }
  bool TrimApplyEnabled() const { return trimApply_; }

  // Crop page. Mouse input goes to Crop() through these, so the release updates the masks,
  // the margin fields and the watermark label.
  const TCropBoxEditor& Crop() const { return crop_; }
  void CropPress(TEdPoint p, bool leftButton) { crop_.Press(p, leftButton); }
  void CropMove(TEdPoint p, bool leftHeld) { crop_.Move(p, leftHeld); }
  void CropRelease();
  void ApplyCrop();
  void ResetCrop();
  // Fields in the order top, left, right, bottom.
  const std::array<std::string, 4>& MarginTexts() const { return margins_; }
  bool CropApplyEnabled() const { return cropApply_; }

  // Watermark page.
  void SetWatermarkChecked(bool checked);
  void SetWatermarkText(const std::string& text);
  // The two position fields: whole percent of the crop box.
  void SetWatermarkTop(int percent);
  void SetWatermarkLeft(int percent);
  void SetChosenFont(const TWatermarkFont& font);
  void ApplyWatermark();
  void ResetWatermark();
  bool WatermarkChecked() const { return wmChecked_; }
  const std::string& WatermarkText() const { return wmText_; }
  int WatermarkTop() const { return wmTop_; }
  int WatermarkLeft() const { return wmLeft_; }
  bool WatermarkFieldsEnabled() const { return wmFields_; }  // the position fields
  bool WatermarkApplyEnabled() const { return wmApply_; }
  const std::optional<TWatermarkFont>& ChosenFont() const { return chosenFont_; }
  // The font the font dialog starts with: the entry's stored font, when it names one.
  std::optional<TWatermarkFont> StoredFont() const;

  // The sample label: its caption, its top-left corner in area coordinates and the font the
  // conversion will draw with, at the size it will have on the crop box (the converted picture
  // is the crop box scaled to the output frame size).
  const std::string& LabelCaption() const { return labelCaption_; }
  TEdPoint LabelPosition() const { return labelPos_; }
  TWatermarkFont LabelFont() const;
  // The label font's height in pixels of the edit area.
  int LabelPixelSize() const;

  // "完成": each page whose "应用" is enabled is applied, trim, crop, then watermark.
  void Finish();
  // "清除所有特效".
  void ClearAll();

 private:
  void SetMarginTexts();
  void PlaceLabel();

  TMediaInfo* entry_ = nullptr;
  TPreviewSlider slider_;

  int64_t markStart_ = 0, markEnd_ = 0;
  int selStart_ = 0, selEnd_ = 0;
  std::string startText_ = "00:00:00", endText_ = "00:00:00";
  bool trimApply_ = false;

  TCropBoxEditor crop_;
  std::array<std::string, 4> margins_{"0", "0", "0", "0"};
  bool cropApply_ = false;

  bool wmChecked_ = false;
  std::string wmText_;
  int wmTop_ = 0, wmLeft_ = 0;
  bool wmFields_ = false;
  bool wmApply_ = false;
  std::optional<TWatermarkFont> chosenFont_;
  std::optional<TWatermarkFont> labelFont_;  // the entry's stored font, when loaded
  std::string labelCaption_ = SampleCaption();
  TEdPoint labelPos_;
};

}  // namespace corvell
