/*
 * Keeps the state of an effect window for one entry: the trim marks, a crop box that the pointer
 * drags or sizes, and a watermark label placed inside that box. TCropBoxEditor works in pixels of
 * a preview area. Press, Move and Release drive a band that becomes the box on release, and the
 * masks are the strips of the area outside the box. TEffectEditor holds field texts and apply
 * flags. Load fills them from an entry's enabled effects, the Mark and Set calls change them, and
 * the Apply calls (or Finish, for each section whose flag is set) write them into the entry's
 * effects, while the Reset calls drop those effects. The label's position and pixel size follow
 * the crop box, so the label is placed again whenever the box changes.
 */
#include "jobs/effect_editor.h"

#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "jobs/entry_values.h"

namespace corvell {

namespace {

// The shortest decimal text that reads back as the same double.
std::string ShortestText(long double value) {
  char buffer[64];
  // The long double is narrowed to double first, so the text reads back as that double. Fixed
  // format with no precision gives the shortest such text without an exponent.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// The number at the start of a field's text ("14.2", "0%"), 0 when there is none.
long double LeadingNumber(const std::string& text) {
  // from_chars leaves the value untouched when no number starts the text, which is where the 0
  // comes from. Only spaces are skipped, and a leading '+' is not read.
  double value = 0;
  const char* first = text.data();
  while (first != text.data() + text.size() && *first == ' ') ++first;
  std::from_chars(first, text.data() + text.size(), value);
  // Text such as "inf" or "nan" parses but is not finite, so it also gives 0.
  return std::isfinite(value) ? value : 0;
}

// Every character at or below the space counts as blank, control characters included; an empty
// text is blank.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c <= ' '; });
}

// When low exceeds high the result is low. For example, a band wider than the area clamps its left
// edge to 0.
int Clamp(int value, int low, int high) {
  return std::max(low, std::min(value, high));
}

// The diagonal cursors count for both axes, so a corner handle sizes height and width at once.
bool Vertical(TCropCursor c) {
  return c == TCropCursor::SizeNS || c == TCropCursor::SizeNWSE || c == TCropCursor::SizeNESW;
}

bool Horizontal(TCropCursor c) {
  return c == TCropCursor::SizeWE || c == TCropCursor::SizeNWSE || c == TCropCursor::SizeNESW;
}

// One axis of a band being sized: the grabbed edge follows the pointer, the other stays where R
// has it; a pointer past the other edge turns the band over. The area's borders stop the pointer.
void SizeAxis(int fixedLow, int fixedHigh, bool highGrabbed, int pointer, int areaSide, int& start,
              int& length) {
  // Example: edges 10 and 90 with the high edge grabbed keep 10 fixed. A pointer at 120 in an area
  // of 100 gives start 10 and length 90, while a pointer at 5 turns the band over to start 5 and
  // length 5.
  const int fixed = highGrabbed ? fixedLow : fixedHigh;
  const int moving = Clamp(pointer, 0, areaSide);
  start = std::min(fixed, moving);
  length = std::abs(moving - fixed);
}

}  // namespace

// Negative percents show as 0. The text is cut to four characters, so 12.3456 becomes "12.3" and
// 123.45 becomes "123.", whose dot is then dropped.
std::string MarginText(long double percent) {
  std::string text = ShortestText(std::max(percent, 0.0L)).substr(0, 4);
  if (text.back() == '.') text.pop_back();  // "123." would read as a cut number
  return text;
}

// ---- crop box ------------------------------------------------------------------------------

TCropBoxEditor::TCropBoxEditor(int areaWidth, int areaHeight)
    : areaW_(areaWidth), areaH_(areaHeight), box_{0, 0, areaWidth, areaHeight} {}

// The outline is the box inset by kInset on every side, in the box's own coordinates, where the
// box's top-left corner is the origin.
TEdRect TCropBoxEditor::Outline() const {
  return {kInset, kInset, box_.Width - 2 * kInset, box_.Height - 2 * kInset};
}

TEdRect TCropBoxEditor::OutlineInArea() const {
  TEdRect r = Outline();
  r.Left += box_.Left;
  r.Top += box_.Top;
  return r;
}

// The order here (the four corners, then the middles of the top, bottom, right and left edges)
// must match kCursors in HitTest, which maps each handle index to its cursor.
std::array<TEdPoint, 8> TCropBoxEditor::Handles() const {
  const TEdRect r = Outline();
  const int midX = r.Left + r.Width / 2, midY = r.Top + r.Height / 2;
  return {{{r.Left, r.Top},
           {r.Right(), r.Bottom()},
           {r.Right(), r.Top},
           {r.Left, r.Bottom()},
           {midX, r.Top},
           {midX, r.Bottom()},
           {r.Right(), midY},
           {r.Left, midY}}};
}

// Points are in box coordinates, like the handles. As a side effect this sets cursor_, which is
// SizeAll when no handle is hit.
bool TCropBoxEditor::HitTest(TEdPoint p) {
  static constexpr TCropCursor kCursors[8] = {
      TCropCursor::SizeNWSE, TCropCursor::SizeNWSE, TCropCursor::SizeNESW, TCropCursor::SizeNESW,
      TCropCursor::SizeNS,   TCropCursor::SizeNS,   TCropCursor::SizeWE,   TCropCursor::SizeWE};
  const auto handles = Handles();
  for (size_t i = 0; i < handles.size(); ++i) {
    if (HandleRect(handles[i]).Contains(p)) {
      cursor_ = kCursors[i];
      return true;
    }
  }
  cursor_ = TCropCursor::SizeAll;
  return false;
}

void TCropBoxEditor::Press(TEdPoint p, bool leftButton) {
  // armed_ is set for any button, but only a left press records the press point, the grabbed
  // handle and a fresh band.
  armed_ = true;
  if (!leftButton) return;
  pressPoint_ = p;
  if (HitTest(p)) {
    resizing_ = true;
    grab_ = cursor_;
  }
  // The band starts as the outline in area coordinates and stays hidden until the pointer moves.
  band_ = OutlineInArea();
  bandVisible_ = false;
}

void TCropBoxEditor::Move(TEdPoint p, bool leftHeld) {
  if (!armed_) return;
  HitTest(p);
  if (resizing_) {
    bandVisible_ = true;
    ResizeBand(p);
  } else if (leftHeld) {
    bandVisible_ = true;
    // The band follows the pointer's offset from the press and is clamped inside the area.
    // Example: box Left 20, press at X 50, pointer at X 70 gives 40 + kInset, which is 20 to the
    // right of the outline.
    band_.Left = Clamp(p.X + box_.Left - pressPoint_.X + kInset, 0, areaW_ - band_.Width);
    band_.Top = Clamp(p.Y + box_.Top - pressPoint_.Y + kInset, 0, areaH_ - band_.Height);
  }
}

void TCropBoxEditor::ResizeBand(TEdPoint p) {
  const TEdRect r = OutlineInArea();
  // A press at or beyond the box size minus both insets means the right or bottom edge was
  // grabbed. The pointer is turned into area coordinates by adding the box's corner.
  if (Vertical(grab_)) {
    SizeAxis(r.Top, r.Bottom(), pressPoint_.Y >= box_.Height - 2 * kInset, p.Y + box_.Top, areaH_,
             band_.Top, band_.Height);
  }
  if (Horizontal(grab_)) {
    SizeAxis(r.Left, r.Right(), pressPoint_.X >= box_.Width - 2 * kInset, p.X + box_.Left, areaW_,
             band_.Left, band_.Width);
  }
}

void TCropBoxEditor::Release() {
  // After a resize the box takes the band's size, grown back by kInset on each side, only when the
  // size really changed. A drag copies only the band's position.
  if (resizing_) {
    resizing_ = false;
    grab_ = TCropCursor::SizeAll;
    const TEdRect r = Outline();
    if (band_.Width != r.Width || band_.Height != r.Height) {
      box_ = {band_.Left - kInset, band_.Top - kInset, band_.Width + 2 * kInset,
              band_.Height + 2 * kInset};
    }
  } else if (bandVisible_) {
    box_.Left = band_.Left - kInset;
    box_.Top = band_.Top - kInset;
  }
  bandVisible_ = false;
}

void TCropBoxEditor::SetMargins(long double left, long double top, long double right,
                                long double bottom) {
  // Margins are percents of the area, truncated to whole pixels. Example: width 400, left 10 and
  // right 5 give Left 40 and Width 340, which leaves a right mask of 20.
  box_.Top = int(areaH_ * top / 100);
  box_.Left = int(areaW_ * left / 100);
  box_.Width = int(areaW_ - box_.Left - areaW_ * right / 100);
  box_.Height = int(areaH_ - box_.Top - areaH_ * bottom / 100);
}

void TCropBoxEditor::ResetBox() {
  box_ = {0, 0, areaW_, areaH_};
}

// Each mask is the part of the area outside the box on that side and is never negative.
int TCropBoxEditor::TopMask() const {
  return std::max(box_.Top, 0);
}
int TCropBoxEditor::LeftMask() const {
  return std::max(box_.Left, 0);
}
int TCropBoxEditor::RightMask() const {
  return std::max(areaW_ - box_.Width - box_.Left, 0);
}
int TCropBoxEditor::BottomMask() const {
  return std::max(areaH_ - box_.Height - box_.Top, 0);
}

// ---- the editor ----------------------------------------------------------------------------

std::string TEffectEditor::SampleCaption() {
  // The caption is translated again on each call, under the TEffectEditor context.
  return QCoreApplication::translate("TEffectEditor", kSampleCaption).toStdString();
}

// Fits the video's shape inside the area, centred. Unreadable or non-positive sizes, or shapes
// within 1% of the area's shape, use the whole area. Example: 1920x1080 in a 400x400 area gives
// height lround(400/1.778) = 225 at top 87.
TEdRect PictureInArea(const std::string& videoSize, int areaWidth, int areaHeight) {
  const TEdRect whole{0, 0, areaWidth, areaHeight};
  int w = 0, h = 0;
  if (std::sscanf(videoSize.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || areaWidth <= 0 ||
      areaHeight <= 0) {
    return whole;
  }
  const double shape = double(w) / h, area = double(areaWidth) / areaHeight;
  if (std::abs(shape / area - 1) <= 0.01) return whole;
  if (shape > area) {
    const int height = std::max(1, int(std::lround(areaWidth / shape)));
    return {0, (areaHeight - height) / 2, areaWidth, height};
  }
  const int width = std::max(1, int(std::lround(areaHeight * shape)));
  return {(areaWidth - width) / 2, 0, width, areaHeight};
}

TEffectEditor::TEffectEditor(int areaWidth, int areaHeight) : crop_(areaWidth, areaHeight) {
  // The window starts with the watermark check box ticked.
  SetWatermarkChecked(true);
}

void TEffectEditor::Load(TMediaInfo* entry) {
  // A null entry only clears entry_. Each effect that is missing or disabled leaves the editor's
  // fields as they were.
  entry_ = entry;
  if (!entry_) return;
  if (const TDurationEft* trim = entry_->DurationEft.get(); trim && trim->Enabled) {
    selStart_ = trim->SelStart;
    selEnd_ = trim->SelEnd;
    markStart_ = trim->StartTime;
    // The end mark is derived as start plus duration, the reverse of what ApplyTrim stores.
    markEnd_ = trim->StartTime + trim->Duration;
    startText_ = PreviewTimeText(markStart_);
    endText_ = PreviewTimeText(markEnd_);
  }
  if (const TCropEft* crop = entry_->CropEft.get(); crop && crop->Enabled) {
    crop_.SetMargins(crop->Left, crop->Top, crop->Right, crop->Bottom);
    // The stored values uncut, so that applying them again stores the same values.
    margins_ = {ShortestText(std::max(crop->Top, 0.0L)), ShortestText(std::max(crop->Left, 0.0L)),
                ShortestText(std::max(crop->Right, 0.0L)),
                ShortestText(std::max(crop->Bottom, 0.0L))};
    cropApply_ = margins_[3] != "0%";
  }
  if (const TWarterMarkEft* mark = entry_->WaterMarkEft.get(); mark && mark->Enabled) {
    SetWatermarkChecked(true);
    // Stored positions are clamped to 0..100 and rounded, so 37.6 becomes 38.
    const auto percent = [](long double v) {
      return int(std::lround(double(std::clamp(v, 0.0L, 100.0L))));
    };
    wmTop_ = percent(mark->Top);
    wmLeft_ = percent(mark->Left);
    SetWatermarkText(mark->Text);
    labelCaption_ = mark->Text;
    // A font is taken only with a name and a non-zero size; otherwise the font loaded earlier
    // stays.
    if (!mark->FontName.empty() && mark->FontSize != 0) {
      labelFont_ = TWatermarkFont{mark->FontName, mark->FontSize, mark->FontColor, mark->FontStyle};
    }
  }
}

// ---- trim

void TEffectEditor::MarkStart(int sliderPosition) {
  selStart_ = sliderPosition;
  // The time comes from the slider itself rather than from the position passed in. Only SelStart
  // reaches the entry here; the start time is written by ApplyTrim.
  markStart_ = slider_.SliderTime();
  startText_ = PreviewTimeText(markStart_);
  trimApply_ = markEnd_ > markStart_;
  if (!entry_) return;
  if (!entry_->DurationEft) entry_->DurationEft = std::make_unique<TDurationEft>();
  entry_->DurationEft->SelStart = selStart_;
}

void TEffectEditor::MarkEnd(int sliderPosition) {
  selEnd_ = sliderPosition;
  markEnd_ = slider_.SliderTime();
  endText_ = PreviewTimeText(markEnd_);
  trimApply_ = markEnd_ > markStart_;
  if (!entry_) return;
  if (!entry_->DurationEft) entry_->DurationEft = std::make_unique<TDurationEft>();
  entry_->DurationEft->SelEnd = selEnd_;
}

void TEffectEditor::ApplyTrim() {
  // An empty or reversed range leaves the entry untouched.
  if (!entry_ || markEnd_ <= markStart_) return;
  if (!entry_->DurationEft) entry_->DurationEft = std::make_unique<TDurationEft>();
  entry_->DurationEft->Enabled = true;
  entry_->DurationEft->StartTime = markStart_;
  entry_->DurationEft->Duration = markEnd_ - markStart_;
}

void TEffectEditor::ResetTrim() {
  startText_ = endText_ = "00:00:00";
  selStart_ = selEnd_ = 0;
  markStart_ = markEnd_ = 0;
  if (entry_) entry_->DurationEft.reset();
  trimApply_ = false;
}

// ---- crop

void TEffectEditor::SetMarginTexts() {
  // The texts are in the order top, left, right, bottom, each as a percent of the area. Example:
  // height 300 with box Top 30 gives "10".
  const int w = crop_.AreaWidth(), h = crop_.AreaHeight();
  const TEdRect& box = crop_.Box();
  margins_ = {MarginText(box.Top * 100.0L / h), MarginText(box.Left * 100.0L / w),
              MarginText((w - box.Width - box.Left) * 100.0L / w),
              MarginText((h - box.Height - box.Top) * 100.0L / h)};
  // Each field's change decides the button; the bottom one is written last.
  cropApply_ = margins_[3] != "0%";
}

void TEffectEditor::CropRelease() {
  crop_.Release();
  SetMarginTexts();
  // The label is placed relative to the box, so it moves with the box, but only while a usable
  // watermark is shown.
  if (wmChecked_ && !IsBlank(wmText_)) PlaceLabel();
}

void TEffectEditor::ApplyCrop() {
  if (!entry_) return;
  if (!entry_->CropEft) entry_->CropEft = std::make_unique<TCropEft>();
  TCropEft& crop = *entry_->CropEft;
  crop.Enabled = true;
  // The field texts are read back as numbers, so a text such as "0%" stores 0.
  crop.Top = LeadingNumber(margins_[0]);
  crop.Left = LeadingNumber(margins_[1]);
  crop.Right = LeadingNumber(margins_[2]);
  crop.Bottom = LeadingNumber(margins_[3]);
}

void TEffectEditor::ResetCrop() {
  margins_ = {"0%", "0%", "0%", "0%"};
  crop_.ResetBox();
  if (entry_) entry_->CropEft.reset();
  cropApply_ = false;
}

// ---- watermark

void TEffectEditor::SetWatermarkChecked(bool checked) {
  wmChecked_ = checked;
}

void TEffectEditor::SetWatermarkText(const std::string& text) {
  wmText_ = text;
  const bool usable = !IsBlank(text);
  // A blank text keeps the previous caption but turns off the fields and the apply flag.
  if (usable) labelCaption_ = text;
  wmFields_ = wmApply_ = usable;
  PlaceLabel();
}

void TEffectEditor::SetWatermarkTop(int percent) {
  wmTop_ = percent;
  PlaceLabel();
}

void TEffectEditor::SetWatermarkLeft(int percent) {
  wmLeft_ = percent;
  PlaceLabel();
}

void TEffectEditor::PlaceLabel() {
  const TEdRect& box = crop_.Box();
  // Example: top 25 with a box height of 200 and a box Top of 10 places the label at Y 60.
  labelPos_.Y = int(static_cast<long double>(wmTop_) / 100 * box.Height) + box.Top;
  labelPos_.X = int(static_cast<long double>(wmLeft_) / 100 * box.Width) + box.Left;
}

void TEffectEditor::SetChosenFont(const TWatermarkFont& font) {
  chosenFont_ = font;
}

std::optional<TWatermarkFont> TEffectEditor::StoredFont() const {
  // This is read even when the watermark effect is disabled.
  const TWarterMarkEft* mark = entry_ ? entry_->WaterMarkEft.get() : nullptr;
  if (!mark || mark->FontName.empty() || mark->FontSize == 0) return std::nullopt;
  return TWatermarkFont{mark->FontName, mark->FontSize, mark->FontColor, mark->FontStyle};
}

TWatermarkFont TEffectEditor::LabelFont() const {
  // The order of preference is the font chosen in this window, then the font loaded from the
  // entry, then the defaults.
  if (chosenFont_) return *chosenFont_;
  if (labelFont_) return *labelFont_;
  return {kDefaultWatermarkFont, kDefaultWatermarkFontSize, kDefaultWatermarkColor,
          kDefaultWatermarkStyle};
}

int TEffectEditor::LabelPixelSize() const {
  // The painter draws points at 96 dots per inch on the output picture; the crop box shows
  // that picture at the kept height of the area.
  const double onPicture = LabelFont().Size * 96.0 / 72.0;
  double scale = 1;
  if (const auto out = entry_ ? TFrameSize::Parse(OutputFrameSizeText(*entry_)) : std::nullopt) {
    // Example: a 12 pt font is 16 px on the picture, and a kept height of 225 for an output height
    // of 450 halves it to 8. The result is never below 1.
    const int kept = crop_.AreaHeight() - crop_.TopMask() - crop_.BottomMask();
    scale = double(std::max(kept, 1)) / out->Height;
  }
  return std::max(1, int(std::lround(onPicture * scale)));
}

void TEffectEditor::ApplyWatermark() {
  wmChecked_ = true;
  if (!entry_) return;
  if (!entry_->WaterMarkEft) entry_->WaterMarkEft = std::make_unique<TWarterMarkEft>();
  TWarterMarkEft& mark = *entry_->WaterMarkEft;
  mark.Enabled = true;
  mark.Text = wmText_;
  mark.Left = wmLeft_;
  mark.Top = wmTop_;
  // Without a chosen font the entry's font fields are left as they were.
  if (chosenFont_) {
    mark.FontName = chosenFont_->Name;
    mark.FontSize = chosenFont_->Size;
    mark.FontColor = chosenFont_->Color;
    mark.FontStyle = chosenFont_->Style;
  }
}

void TEffectEditor::ResetWatermark() {
  wmTop_ = wmLeft_ = 0;
  labelCaption_ = SampleCaption();
  // The label goes back to the font the conversion draws without a choice; a font chosen before
  // the reset is forgotten too, so that what is applied next matches what the label shows.
  labelFont_.reset();
  chosenFont_.reset();
  wmChecked_ = false;
  // The sample caption is set before this call, and the blank text does not replace it. The call
  // also places the label at the box's corner.
  SetWatermarkText("");
  if (entry_) entry_->WaterMarkEft.reset();
  wmApply_ = false;
}

// ---- the whole window

void TEffectEditor::Finish() {
  // Only the sections whose apply flag is set are written, in the order trim, crop, watermark.
  if (trimApply_) ApplyTrim();
  if (cropApply_) ApplyCrop();
  if (wmApply_) ApplyWatermark();
}

void TEffectEditor::ClearAll() {
  // Each reset also removes that effect from the current entry.
  ResetTrim();
  ResetCrop();
  ResetWatermark();
}

}  // namespace corvell
