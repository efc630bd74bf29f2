/*
 * Builds the effect window, which edits trimming, cropping and a text watermark for the current
 * entry next to a preview player. The state lives in editor_. The widgets only forward clicks,
 * drags and edits to it, then redraw from it through ShowState, ShowCrop and ShowWatermark. Those
 * set widget values with signals blocked, so a redraw does not feed back into the editor. The
 * player is created on the first show and reports file open, position and state through callbacks
 * that feed transport_; RenderPlayer mirrors transport_ into the buttons and the slider. Closing,
 * Escape and Done all release the player.
 */
#include "app/effect_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include "app/player_images.h"
#include "app/preview_controls.h"
#include "app/video_panel.h"
#include "media/base/base_component.h"
#include "media/player/ff_play.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

namespace {

constexpr int kAreaW = TEffectEditor::kAreaWidth;
constexpr int kAreaH = TEffectEditor::kAreaHeight;

// Colours are stored as 0x00BBGGRR, with red in the low byte. Example: 0x0000FF gives pure red,
// 0xFF0000 pure blue.
QColor ColorOf(uint32_t bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

uint32_t BgrOf(const QColor& color) {
  // The inverse of ColorOf; alpha is dropped.
  return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

QFont QFontOf(const TWatermarkFont& font, int pixelSize) {
  QFont f(QString::fromStdString(font.Name));
  // The size stored in the font is not used here: the caller passes the pixel size to draw at.
  f.setPixelSize(pixelSize);
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  return f;
}

Qt::CursorShape ShapeOf(TCropCursor cursor) {
  switch (cursor) {
    case TCropCursor::SizeNWSE:
      return Qt::SizeFDiagCursor;
    case TCropCursor::SizeNESW:
      return Qt::SizeBDiagCursor;
    case TCropCursor::SizeNS:
      return Qt::SizeVerCursor;
    case TCropCursor::SizeWE:
      return Qt::SizeHorCursor;
    case TCropCursor::SizeAll:
      // SizeAll leaves the switch and gets the four-way move cursor returned after it.
      break;
  }
  return Qt::SizeAllCursor;
}

void SetTextQuietly(QLineEdit* edit, const std::string& text) {
  const QString value = QString::fromStdString(text);
  // Skips equal text and blocks signals while setting it, so textChanged handlers that write back
  // to the editor do not run during a redraw.
  if (edit->text() == value) return;
  QSignalBlocker block(edit);
  edit->setText(value);
}

// The rubber band: a red dotted outline drawn over what lies beneath, inverting it.
class TRubberBand : public QWidget {
 public:
  explicit TRubberBand(QWidget* parent) : QWidget(parent) {
    // Mouse events pass through to the crop box beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QPen(Qt::red, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // The rectangle is shrunk by one pixel so that the right and bottom lines fall inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// The font dialog: face, size, style and colour, as the watermark stores them.
std::optional<TWatermarkFont> ChooseWatermarkFont(QWidget* parent,
                                                  const std::optional<TWatermarkFont>& start) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QObject::tr("字体"));
  auto* form = new QFormLayout(&dialog);
  auto* face = new QFontComboBox(&dialog);
  auto* size = new QSpinBox(&dialog);
  // Sizes from 1 to 400; the spin box clamps a start size outside that range.
  size->setRange(1, 400);
  auto* bold = new QCheckBox(QObject::tr("粗体"), &dialog);
  auto* italic = new QCheckBox(QObject::tr("斜体"), &dialog);
  auto* underline = new QCheckBox(QObject::tr("下划线"), &dialog);
  auto* strike = new QCheckBox(QObject::tr("删除线"), &dialog);
  auto* colorButton = new QPushButton(&dialog);
  // Without a stored font, the program's watermark defaults fill the dialog.
  const TWatermarkFont initial =
      start.value_or(TWatermarkFont{kDefaultWatermarkFont, kDefaultWatermarkFontSize,
                                    kDefaultWatermarkColor, kDefaultWatermarkStyle});
  QColor color = ColorOf(initial.Color);
  const auto showColor = [&] {
    colorButton->setText(color.name());
    colorButton->setStyleSheet(QString("background:%1").arg(color.name()));
  };
  face->setCurrentFont(QFont(QString::fromStdString(initial.Name)));
  size->setValue(initial.Size);
  bold->setChecked(initial.Style & fsBold);
  italic->setChecked(initial.Style & fsItalic);
  underline->setChecked(initial.Style & fsUnderline);
  strike->setChecked(initial.Style & fsStrikeOut);
  showColor();
  QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
    const QColor chosen = QColorDialog::getColor(color, &dialog);
    // A cancelled colour dialog returns an invalid colour, which keeps the previous one.
    if (chosen.isValid()) color = chosen;
    showColor();
  });
  form->addRow(QObject::tr("字体"), face);
  form->addRow(QObject::tr("大小"), size);
  form->addRow(bold);
  form->addRow(italic);
  form->addRow(underline);
  form->addRow(strike);
  form->addRow(QObject::tr("颜色"), colorButton);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // Modal. Cancel returns nullopt; the colour picked meanwhile lives only in the local variable.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  TWatermarkFont font;
  font.Name = face->currentFont().family().toStdString();
  font.Size = size->value();
  font.Color = BgrOf(color);
  // The style is rebuilt from the four boxes alone.
  font.Style =
      uint8_t((bold->isChecked() ? fsBold : 0) | (italic->isChecked() ? fsItalic : 0) |
              (underline->isChecked() ? fsUnderline : 0) | (strike->isChecked() ? fsStrikeOut : 0));
  return font;
}

}  // namespace

// ---- the crop box --------------------------------------------------------------------------

TCropBoxWidget::TCropBoxWidget(TEffectEditor& editor, QWidget* parent)
    : QWidget(parent), editor_(editor) {
  setMouseTracking(true);
  setCursor(Qt::SizeAllCursor);
}

void TCropBoxWidget::paintEvent(QPaintEvent*) {
  static const QColor kLightBlue(127, 193, 255);
  QPainter p(this);
  const TEdRect r = editor_.Crop().Outline();
  p.setPen(QPen(kLightBlue, 1));
  p.setBrush(Qt::NoBrush);
  // Outline and handles are in the widget's own coordinates. Width and height less one keep the
  // right and bottom lines inside.
  p.drawRect(QRect(r.Left, r.Top, r.Width - 1, r.Height - 1));
  for (const TEdPoint& h : editor_.Crop().Handles()) {
    const TEdRect hr = TCropBoxEditor::HandleRect(h);
    p.fillRect(QRect(hr.Left, hr.Top, hr.Width, hr.Height), kLightBlue);
  }
}

void TCropBoxWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Any button reaches the editor; the flag tells it whether this press was the left one, which
  // starts a drag.
  editor_.CropPress({p.x(), p.y()}, event->button() == Qt::LeftButton);
  // The cursor follows the editor's hit test after each event; a corner handle, for example, gives
  // a diagonal resize cursor.
  setCursor(ShapeOf(editor_.Crop().Cursor()));
  update();
  if (OnChanged) OnChanged();
}

void TCropBoxWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Mouse tracking is on, so moves also arrive with no button held. The editor is told whether the
  // left button is down, to tell hovering from dragging.
  editor_.CropMove({p.x(), p.y()}, event->buttons() & Qt::LeftButton);
  setCursor(ShapeOf(editor_.Crop().Cursor()));
  // No update() here: OnChanged runs ShowCrop, which moves this widget and repaints it.
  if (OnChanged) OnChanged();
}

void TCropBoxWidget::mouseReleaseEvent(QMouseEvent*) {
  editor_.CropRelease();
  setCursor(ShapeOf(editor_.Crop().Cursor()));
  update();
  if (OnChanged) OnChanged();
}

// ---- the window ----------------------------------------------------------------------------

TEffectForm::TEffectForm(QWidget* parent, TPfDataAdapter* adapter)
    : QDialog(parent),
      adapter_(adapter ? adapter : TPfDataAdapter::Instance()),
      transport_(editor_.Slider(),
                 PlayerCalls(player_, pnlPreview_, [this] { return OpenFile(); })) {
  // The font dialog can be swapped through FontChooser; btnFontClick does nothing while it is
  // empty.
  FontChooser = ChooseWatermarkFont;
  setObjectName("EffectForm");
  setWindowTitle(tr("编辑影片效果"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  // A fixed size, because every widget below is placed by absolute geometry rather than by
  // layouts.
  setFixedSize(740, 573);

  const auto title = [this](const QString& text, int x) {
    auto* label = new QLabel(text, this);
    label->setGeometry(x, 4, kAreaW, 20);
  };
  title(tr("视频预览区"), 10);
  title(tr("视频编辑区"), 385);

  // The picture keeps its own shape in both areas (a phone clip upright and narrow); the crop
  // box, the masks and the margins' percentages are the picture's, not the whole area's.
  const TMediaInfo* current = adapter_ ? adapter_->CurrentItem() : nullptr;
  // picture_ is the picture's rectangle inside a kAreaW by kAreaH area. Both areas use the same
  // offsets.
  picture_ = PictureInArea(current ? current->VideoSize : std::string(), kAreaW, kAreaH);
  // The editor works in the picture's pixels, so its coordinates match the widgets laid over the
  // picture.
  editor_.SetPictureArea(picture_.Width, picture_.Height);

  // The preview area: the player's picture, with the masks that show what the crop keeps, on
  // black where the picture leaves room.
  auto* previewArea = new QWidget(this);
  previewArea->setObjectName("pnlPreviewArea");
  previewArea->setGeometry(10, 24, kAreaW, kAreaH);
  previewArea->setAutoFillBackground(true);
  previewArea->setPalette(QPalette(Qt::black, Qt::black));
  pnlPreview_ = new TVideoPanel(this);
  pnlPreview_->setObjectName("pnlPreview");
  // The same picture rectangle as in the edit area, shifted by the preview area's own position
  // (10, 24).
  pnlPreview_->setGeometry(10 + picture_.Left, 24 + picture_.Top, picture_.Width, picture_.Height);
  // Index order: top, left, right, bottom. The masks start empty, and ShowCrop sizes them from the
  // editor.
  for (int i = 0; i < 4; ++i) {
    static const char* const kNames[4] = {"pnlMaskTop", "pnlMaskLeft", "pnlMaskRight",
                                          "pnlMaskBottom"};
    masks_[i] = new QWidget(pnlPreview_);
    masks_[i]->setObjectName(kNames[i]);
    masks_[i]->setAutoFillBackground(true);
    // The system's background colour, set explicitly: the black area would pass its own down.
    QPalette background = masks_[i]->palette();
    background.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    masks_[i]->setPalette(background);
    masks_[i]->setGeometry(0, 0, 0, 0);
  }
  // Created after the masks so it starts above them; ShowCrop raises it again each time.
  btnStartPlay_ = MakeStartPlayButton(pnlPreview_, tr("开始播放"));
  connect(btnStartPlay_, &QToolButton::clicked, this, [this] {
    transport_.PlayPause();
    RenderPlayer();
  });

  // The edit area: the crop box, its rubber band and the watermark sample.
  pnlEdit_ = new QWidget(this);
  pnlEdit_->setObjectName("pnlEdit");
  pnlEdit_->setGeometry(385, 24, kAreaW, kAreaH);
  pnlEdit_->setAutoFillBackground(true);
  pnlEdit_->setPalette(QPalette(Qt::black, Qt::black));
  auto* hint = new QLabel(tr("实际影片效果根据不同分辨率而定"), pnlEdit_);
  hint->setStyleSheet("color: silver");
  hint->setAlignment(Qt::AlignCenter);
  hint->setGeometry(0, kAreaH - 30, kAreaW, 20);
  // The picture's place, a little lighter than the area around it.
  pnlPicture_ = new QWidget(pnlEdit_);
  pnlPicture_->setObjectName("pnlPicture");
  pnlPicture_->setGeometry(picture_.Left, picture_.Top, picture_.Width, picture_.Height);
  pnlPicture_->setAutoFillBackground(true);
  pnlPicture_->setPalette(QPalette(QColor(40, 40, 40), QColor(40, 40, 40)));
  // The hint sits near the area's bottom, where the picture may cover it. It is raised and made
  // click-through, so it never takes the crop box's drags.
  hint->raise();
  hint->setAttribute(Qt::WA_TransparentForMouseEvents);
  pbCrop_ = new TCropBoxWidget(editor_, pnlPicture_);
  pbCrop_->setObjectName("pbCrop");
  pbCrop_->setGeometry(0, 0, picture_.Width, picture_.Height);
  // Every press, move and release redraws the crop state at once.
  pbCrop_->OnChanged = [this] { ShowCrop(); };
  lblSample_ = new QLabel(pnlPicture_);
  lblSample_->setObjectName("lblSample");
  lblSample_->setAttribute(Qt::WA_TransparentForMouseEvents);
  lblSample_->setMargin(0);
  lblSample_->hide();
  // ShowCrop and ShowWatermark raise the band again, over the crop box and the sample.
  shpBand_ = new TRubberBand(pnlPicture_);
  shpBand_->setObjectName("shpBand");
  shpBand_->hide();

  BuildPlayerPart();

  pcEffects_ = new QTabWidget(this);
  pcEffects_->setObjectName("pcEffects");
  pcEffects_->setGeometry(10, 354, 720, 174);
  auto* trimPage = new QWidget;
  auto* cropPage = new QWidget;
  auto* markPage = new QWidget;
  pcEffects_->addTab(trimPage, tr("  时长编辑  "));
  pcEffects_->addTab(cropPage, tr("  图像剪辑  "));
  pcEffects_->addTab(markPage, tr("  水印效果  "));
  BuildTrimPage(trimPage);
  BuildCropPage(cropPage);
  BuildWatermarkPage(markPage);

  auto* btnDone = new QPushButton(tr("完成"), this);
  btnDone->setObjectName("btnDone");
  btnDone->setGeometry(526, 536, 100, 28);
  connect(btnDone, &QPushButton::clicked, this, [this] { btnDoneClick(); });
  auto* btnClearAll = new QPushButton(tr("清除所有特效"), this);
  btnClearAll->setObjectName("btnClearAll");
  btnClearAll->setGeometry(630, 536, 100, 28);
  connect(btnClearAll, &QPushButton::clicked, this, [this] {
    editor_.ClearAll();
    ShowState();
  });

  // The window starts with the watermark box ticked (the editor's own start state).
  ShowState();
}

TEffectForm::~TEffectForm() {
  // The player's threads paint into the preview area: they end before it goes.
  player_.reset();
}

void TEffectForm::BuildPlayerPart() {
  tbPosition_ = new TMarkSlider(this);
  tbPosition_->setObjectName("tbPosition");
  tbPosition_->setGeometry(10, 290, 720, 28);
  // All controls but play/pause start disabled; RenderPlayer enables them while transport_ is
  // active.
  tbPosition_->setEnabled(false);
  // The picture stands still while the user holds the slider.
  ForwardSlider(tbPosition_, transport_, [this] { RenderPlayer(); });

  const auto toolButton = [this](const char* name, const QString& hint, TPlayerImage image, int x) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(hint);
    SetPlayerImage(button, image);
    button->setGeometry(x, 322, 28, 26);
    return button;
  };
  // Starts with the pause picture, which RenderPlayer keeps until the file has played.
  btnPlayPause_ = toolButton("btnPlayPause", tr("暂停/恢复"), piPause, 10);
  btnStop_ = toolButton("btnStop", tr("停止播放"), piStop, 42);
  btnStop_->setEnabled(false);
  connect(btnPlayPause_, &QToolButton::clicked, this, [this] {
    transport_.PlayPause();
    RenderPlayer();
  });
  connect(btnStop_, &QToolButton::clicked, this, [this] {
    transport_.Stop();
    RenderPlayer();
  });
  btnMarkStart_ = new QPushButton(tr("设置起始时间点"), this);
  btnMarkStart_->setObjectName("btnMarkStart");
  btnMarkStart_->setGeometry(76, 322, 120, 26);
  btnMarkStart_->setEnabled(false);
  connect(btnMarkStart_, &QPushButton::clicked, this, [this] { btnMarkStartClick(); });
  btnMarkEnd_ = new QPushButton(tr("设置结束时间点"), this);
  btnMarkEnd_->setObjectName("btnMarkEnd");
  btnMarkEnd_->setGeometry(200, 322, 120, 26);
  btnMarkEnd_->setEnabled(false);
  connect(btnMarkEnd_, &QPushButton::clicked, this, [this] { btnMarkEndClick(); });
  btnMute_ = toolButton("btnMute", tr("静音"), piSoundOn, 330);
  btnMute_->setEnabled(false);
  connect(btnMute_, &QToolButton::clicked, this, [this] { btnMuteClick(); });
  tbVolume_ = MakeVolumeSlider(this);
  tbVolume_->setGeometry(362, 322, 130, 26);
  tbVolume_->setEnabled(false);
  // Until the slider is moved the player keeps its own volume.
  connect(tbVolume_, &QSlider::valueChanged, this, [this](int v) {
    // Ignored while there is no player: before the first show and after release.
    if (player_) player_->SetAudioVolume(v);
  });
  MakeTimeLabels(this, QPoint(560, 322), 26, lblTime_, lblDuration_);
}

void TEffectForm::BuildTrimPage(QWidget* page) {
  auto* tip = new QLabel(
      tr("提示: 您可以在影片的播放进度中点击 [设置开时间点] 和 [结束时间点] 来设定影片时长."),
      page);
  tip->setWordWrap(true);
  tip->setGeometry(8, 6, 700, 40);
  const auto field = [page](const QString& caption, const char* name, int x) {
    auto* label = new QLabel(caption, page);
    label->setGeometry(x, 56, 90, 24);
    // Read-only: the times are set only through the mark buttons and are shown from the editor.
    auto* edit = new QLineEdit("00:00:00", page);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setGeometry(x + 92, 56, 110, 24);
    return edit;
  };
  edtStart_ = field(tr("开始时间点："), "edtStart", 8);
  edtEnd_ = field(tr("结束时间点："), "edtEnd", 236);
  btnTrimApply_ = new QPushButton(tr("应用"), page);
  btnTrimApply_->setObjectName("btnTrimApply");
  btnTrimApply_->setGeometry(8, 96, 96, 28);
  connect(btnTrimApply_, &QPushButton::clicked, this, [this] {
    // Apply and reset are followed by a full ShowState, because the trim also sets the slider's
    // selection.
    editor_.ApplyTrim();
    ShowState();
  });
  auto* reset = new QPushButton(tr("重置时长"), page);
  reset->setObjectName("btnTrimReset");
  reset->setGeometry(112, 96, 96, 28);
  connect(reset, &QPushButton::clicked, this, [this] {
    editor_.ResetTrim();
    ShowState();
  });
}

void TEffectForm::BuildCropPage(QWidget* page) {
  auto* tip = new QLabel(tr("提示: 您可以拖动和缩放 [视频编辑区] 的蓝色框体以此来更改视频图像的大小"
                            "和边距, 在视频预览区可以看到更改后的效果."),
                         page);
  tip->setWordWrap(true);
  tip->setGeometry(8, 6, 700, 40);
  const QString captions[4] = {tr("上边距(%)："), tr("左边距(%)："), tr("右边距(%)："),
                               tr("下边距(%)：")};
  static const char* const kNames[4] = {"edtTop", "edtLeft", "edtRight", "edtBottom"};
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(captions[i], page);
    // Columns 176 pixels apart: the labels at x 8, 184, 360 and 536, each edit 88 pixels to the
    // right of its label.
    label->setGeometry(8 + i * 176, 56, 86, 24);
    // Read-only: margins change only by dragging the box. The index order matches MarginTexts.
    edtMargins_[i] = new QLineEdit("0", page);
    edtMargins_[i]->setObjectName(kNames[i]);
    edtMargins_[i]->setReadOnly(true);
    edtMargins_[i]->setGeometry(96 + i * 176, 56, 70, 24);
  }
  btnCropApply_ = new QPushButton(tr("应用"), page);
  btnCropApply_->setObjectName("btnCropApply");
  btnCropApply_->setGeometry(8, 96, 96, 28);
  connect(btnCropApply_, &QPushButton::clicked, this, [this] {
    editor_.ApplyCrop();
    ShowState();
  });
  auto* reset = new QPushButton(tr("重置图像"), page);
  reset->setObjectName("btnCropReset");
  reset->setGeometry(112, 96, 96, 28);
  connect(reset, &QPushButton::clicked, this, [this] {
    editor_.ResetCrop();
    ShowState();
  });
}

void TEffectForm::BuildWatermarkPage(QWidget* page) {
  chkWatermark_ = new QCheckBox(
      tr("在输出视频中使用水印效果 (当前版本暂不支持颜色预览和 [视频预览区] 预览)"), page);
  chkWatermark_->setObjectName("chkWatermark");
  chkWatermark_->setGeometry(8, 6, 700, 22);
  connect(chkWatermark_, &QCheckBox::toggled, this, [this](bool on) {
    // Reached only by user clicks, since ShowWatermark sets the box with its signals blocked.
    editor_.SetWatermarkChecked(on);
    ShowWatermark();
  });
  edtWatermark_ = new QLineEdit(page);
  edtWatermark_->setObjectName("edtWatermark");
  edtWatermark_->setGeometry(8, 34, 400, 24);
  connect(edtWatermark_, &QLineEdit::textChanged, this, [this](const QString& text) {
    editor_.SetWatermarkText(text.toStdString());
    ShowWatermark();
  });
  btnFont_ = new QPushButton(tr("字体"), page);
  btnFont_->setObjectName("btnFont");
  btnFont_->setToolTip(tr("设置文字样式"));
  btnFont_->setGeometry(416, 34, 80, 24);
  connect(btnFont_, &QPushButton::clicked, this, [this] { btnFontClick(); });
  const auto spin = [this, page](const QString& caption, const char* name, int x, bool top) {
    auto* label = new QLabel(caption, page);
    label->setGeometry(x, 66, 60, 24);
    auto* box = new QSpinBox(page);
    box->setObjectName(name);
    // A percentage, from 0 to 100.
    box->setRange(0, 100);
    box->setSingleStep(1);
    box->setGeometry(x + 62, 66, 70, 24);
    auto* percent = new QLabel("%", page);
    percent->setGeometry(x + 136, 66, 16, 24);
    connect(box, &QSpinBox::valueChanged, this, [this, top](int percent) {
      // One lambda serves both boxes; `top` picks which editor setter gets the value.
      if (top)
        editor_.SetWatermarkTop(percent);
      else
        editor_.SetWatermarkLeft(percent);
      ShowWatermark();
    });
    return box;
  };
  seTop_ = spin(tr("上边距："), "seTop", 8, true);
  seLeft_ = spin(tr("左边距："), "seLeft", 180, false);
  btnWmApply_ = new QPushButton(tr("应用"), page);
  btnWmApply_->setObjectName("btnWmApply");
  btnWmApply_->setGeometry(8, 100, 96, 28);
  connect(btnWmApply_, &QPushButton::clicked, this, [this] {
    editor_.ApplyWatermark();
    ShowState();
  });
  auto* reset = new QPushButton(tr("重置水印"), page);
  reset->setObjectName("btnWmReset");
  reset->setGeometry(112, 100, 96, 28);
  connect(reset, &QPushButton::clicked, this, [this] {
    editor_.ResetWatermark();
    ShowState();
  });
}

void TEffectForm::ShowState() {
  // A full redraw: trim fields and slider selection, then ShowCrop, which in turn ends in
  // ShowWatermark.
  SetTextQuietly(edtStart_, editor_.StartText());
  SetTextQuietly(edtEnd_, editor_.EndText());
  btnTrimApply_->setEnabled(editor_.TrimApplyEnabled());
  tbPosition_->SetSelection(editor_.SelStart(), editor_.SelEnd());
  ShowCrop();
}

void TEffectForm::ShowCrop() {
  const TCropBoxEditor& crop = editor_.Crop();
  const TEdRect box = crop.Box();
  pbCrop_->setGeometry(box.Left, box.Top, box.Width, box.Height);
  pbCrop_->update();
  const int w = crop.AreaWidth(), h = crop.AreaHeight();
  // Example: an area of 320 by 180 with TopMask 20 and LeftMask 30 gives a top mask of 0,0,320,20
  // and a left mask of 0,0,30,180. The right and bottom masks are anchored to the far edges.
  masks_[0]->setGeometry(0, 0, w, crop.TopMask());
  masks_[1]->setGeometry(0, 0, crop.LeftMask(), h);
  masks_[2]->setGeometry(w - crop.RightMask(), 0, crop.RightMask(), h);
  masks_[3]->setGeometry(0, h - crop.BottomMask(), w, crop.BottomMask());
  // Raised after every geometry change so they cover the preview's picture; the start button is
  // raised after them so it stays clickable.
  for (QWidget* mask : masks_) mask->raise();
  btnStartPlay_->raise();
  // The band follows the editor's Band rectangle while BandVisible holds, and is hidden otherwise.
  if (crop.BandVisible()) {
    const TEdRect band = crop.Band();
    shpBand_->setGeometry(band.Left, band.Top, band.Width, band.Height);
    shpBand_->show();
    shpBand_->raise();
  } else {
    shpBand_->hide();
  }
  for (int i = 0; i < 4; ++i) SetTextQuietly(edtMargins_[i], editor_.MarginTexts()[i]);
  btnCropApply_->setEnabled(editor_.CropApplyEnabled());
  // Ends with ShowWatermark, so each crop redraw also places the sample anew.
  ShowWatermark();
}

void TEffectForm::ShowWatermark() {
  // Each widget is written only when it differs, with its signals blocked, so the handlers that
  // feed the editor do not run again.
  if (chkWatermark_->isChecked() != editor_.WatermarkChecked()) {
    QSignalBlocker block(chkWatermark_);
    chkWatermark_->setChecked(editor_.WatermarkChecked());
  }
  SetTextQuietly(edtWatermark_, editor_.WatermarkText());
  const auto showSpin = [](QSpinBox* box, int percent) {
    if (box->value() == percent) return;
    QSignalBlocker block(box);
    box->setValue(percent);
  };
  showSpin(seTop_, editor_.WatermarkTop());
  showSpin(seLeft_, editor_.WatermarkLeft());
  // The text and font follow the box alone; the margin spins and Apply follow the editor's own
  // rules.
  const bool checked = editor_.WatermarkChecked();
  edtWatermark_->setEnabled(checked);
  btnFont_->setEnabled(checked);
  seTop_->setEnabled(editor_.WatermarkFieldsEnabled());
  seLeft_->setEnabled(editor_.WatermarkFieldsEnabled());
  btnWmApply_->setEnabled(editor_.WatermarkApplyEnabled());

  // The sample shows the text as the conversion will draw it on the kept picture.
  const TWatermarkFont font = editor_.LabelFont();
  lblSample_->setFont(QFontOf(font, editor_.LabelPixelSize()));
  QPalette palette = lblSample_->palette();
  palette.setColor(QPalette::WindowText, ColorOf(font.Color));
  lblSample_->setPalette(palette);
  lblSample_->setText(QString::fromStdString(editor_.LabelCaption()));
  // The label first takes its text's size, then its top-left corner goes to LabelPosition.
  lblSample_->adjustSize();
  lblSample_->move(editor_.LabelPosition().X, editor_.LabelPosition().Y);
  lblSample_->setVisible(checked);
  lblSample_->raise();
  // Keeps the band above the sample just raised.
  shpBand_->raise();
}

void TEffectForm::Log(const std::string& line) {
  // The player's failures carry the libraries' error numbers: with the system's words.
  if (adapter_) adapter_->Log(NameSystemErrors(line));
}

void TEffectForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs on the first show only.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TEffectForm::FormShow() {
  TMediaInfo* entry = adapter_ ? adapter_->CurrentItem() : nullptr;
  // A new player; its callbacks capture this and route into the handlers below.
  player_ = std::make_unique<TVUVeruzi>();
  player_->OnFileOpen = [this](const void*, int64_t duration, int, int, int& sw, int& sh) {
    VUVeruziFileOpen(duration, sw, sh);
  };
  player_->OnPosition = [this](const void*, int64_t pts) { VUVeruziPosition(pts); };
  player_->OnState = [this](const void*, TPlayState state) { VUVeruziState(state); };
  // Libraries come from the adapter's application folder plus its library folder. A failure only
  // goes to the log, and the window still opens.
  if (adapter_ && !player_->LibrariesLoaded() &&
      !player_->LoadLibraries(adapter_->AppDir() + adapter_->LibFolder()))
    Log(player_->LastError());
  // The picture fills its place, which has its shape: the crop box and the masks lie exactly
  // over the picture, so that what the box keeps is what the output keeps.
  player_->SetAspectRatio(-1);
  // OpenFile, handed to transport_ in the constructor, reads editor_.Entry(), so the editor loads
  // the entry before transport_ chooses and plays it.
  editor_.Load(entry);
  transport_.Choose(entry != nullptr);
  transport_.PlayPause();
  // startPage_ picks the tab shown first.
  pcEffects_->setCurrentIndex(startPage_);
  ShowState();
  RenderPlayer();
}

void TEffectForm::btnMarkStartClick() {
  // The slider's current value becomes the mark. The button is enabled only while transport_ is
  // active.
  editor_.MarkStart(tbPosition_->value());
  ShowState();
}

void TEffectForm::btnMarkEndClick() {
  editor_.MarkEnd(tbPosition_->value());
  ShowState();
}

bool TEffectForm::OpenFile() {
  const TMediaInfo* entry = editor_.Entry();
  // False without a player or an entry. The preview panel is where the player draws; an open
  // failure is logged.
  if (!player_ || !entry) return false;
  if (!player_->Open(entry->FilePath, pnlPreview_, false)) {
    Log(player_->LastError());
    return false;
  }
  return true;
}

void TEffectForm::RenderPlayer() {
  const bool active = transport_.Active();
  for (QWidget* w :
       std::initializer_list<QWidget*>{tbPosition_, btnStop_, btnMute_, btnMarkStart_, btnMarkEnd_})
    w->setEnabled(active);
  // The volume works only with sound; play/pause stays usable whatever happened.
  tbVolume_->setEnabled(active && !(player_ && player_->Mute()));
  btnPlayPause_->setEnabled(true);
  // Until the file has played (it opens as the window shows), the button keeps its first
  // picture and the start-playing button stays hidden: a file that cannot be opened leaves both.
  const bool played = transport_.OpenedSinceChosen();
  SetPlayerImage(btnPlayPause_, transport_.ShowsPause() || !played ? piPause : piPlay);
  btnStartPlay_->setVisible(transport_.ShowsStartButton() && played);
  // The slider's position and the time labels come from the editor's slider state.
  ShowSlider(editor_.Slider(), tbPosition_, lblTime_, lblDuration_);
}

void TEffectForm::VUVeruziFileOpen(int64_t duration, int& screenWidth, int& screenHeight) {
  // The player is given the preview panel's size, which has the picture's shape.
  screenWidth = pnlPreview_->width();
  screenHeight = pnlPreview_->height();
  PrepareSlider(tbPosition_, duration, 10);
  // transport_ gets both the duration and the maximum that PrepareSlider set from it.
  transport_.FileOpened(duration, tbPosition_->maximum());
}

void TEffectForm::VUVeruziPosition(int64_t pts) {
  // Each position report moves transport_ and redraws the controls.
  transport_.Position(pts);
  RenderPlayer();
}

void TEffectForm::VUVeruziState(TPlayState state) {
  // A file whose last position report falls short of its duration's second ends here.
  // An end that arrives after the next file was opened was the last file's.
  if (state != TPlayState::psEnd || !player_ || player_->PlayState() != TPlayState::psEnd) return;
  transport_.EndOfFile();
  RenderPlayer();
}

void TEffectForm::btnMuteClick() {
  // ToggleMute updates the button and the volume slider together with the player's mute.
  if (player_) ToggleMute(*player_, btnMute_, tbVolume_);
}

void TEffectForm::btnFontClick() {
  if (!FontChooser) return;
  // The dialog starts from the editor's stored font; Cancel (nullopt) leaves the editor unchanged.
  const std::optional<TWatermarkFont> font = FontChooser(this, editor_.StoredFont());
  if (!font) return;
  editor_.SetChosenFont(*font);
  ShowWatermark();
}

void TEffectForm::btnDoneClick() {
  // Finish runs before close(), whose closeEvent releases the player.
  editor_.Finish();
  close();
}

void TEffectForm::ReleasePlayer() {
  // What was not applied is lost; the entry keeps what was.
  if (!player_) return;
  // Suspend comes before Stop and reset; after the reset, every player_ check in this file sees
  // null.
  transport_.Suspend();
  player_->Stop(true);
  player_.reset();
}

void TEffectForm::closeEvent(QCloseEvent* event) {
  // Also reached through btnDoneClick's close().
  ReleasePlayer();
  event->accept();
}

void TEffectForm::done(int result) {
  ReleasePlayer();  // also when the window goes by its Escape key
  QDialog::done(result);
}

}  // namespace corvell
