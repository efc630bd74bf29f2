#pragma once

// The effects editor: a modal window in which the user sets the current entry's trim, crop and
// text watermark while its file plays. The rules live in TEffectEditor (jobs/effect_editor.h);
// this window shows its state and forwards the user's input to it.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "app/mark_slider.h"
#include "jobs/effect_editor.h"
#include "jobs/preview_transport.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace corvell {

class TPfDataAdapter;
class TVideoPanel;
// The player stays out of this header: windows that include it need not see its types.
class TVUVeruzi;
enum class TPlayState;

// The crop box of the edit area: draws the box's outline and handles and forwards the mouse.
class TCropBoxWidget : public QWidget {
 public:
  TCropBoxWidget(TEffectEditor& editor, QWidget* parent);
  std::function<void()> OnChanged;  // after each press, move and release

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TEffectEditor& editor_;
};

class TEffectForm : public QDialog {
  Q_OBJECT

 public:
  // `adapter` gives the current entry and takes the log lines; null uses the program's one.
  explicit TEffectForm(QWidget* parent = nullptr, TPfDataAdapter* adapter = nullptr);
  ~TEffectForm() override;

  // The page shown first: 0 the trim page, 1 the crop page, 2 the watermark page.
  void SetStartPage(int page) { startPage_ = page; }

  // Asks the user for a font, starting from `start` when there is one; nothing on cancel.
  // Tests put their own chooser here.
  using TFontChooser = std::function<std::optional<TWatermarkFont>(
      QWidget* parent, const std::optional<TWatermarkFont>& start)>;
  TFontChooser FontChooser;

  const TEffectEditor& Editor() const { return editor_; }
  // The editor's player, or null once the window has closed.
  TVUVeruzi* Player() const { return player_.get(); }

  // Stops the player whichever way the window goes.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPlayerPart();
  void BuildTrimPage(QWidget* page);
  void BuildCropPage(QWidget* page);
  void BuildWatermarkPage(QWidget* page);
  // Shows the editor's state in every widget that mirrors it.
  void ShowState();
  void ShowCrop();
  void ShowWatermark();
  void Log(const std::string& line);

  void FormShow();
  bool OpenFile();
  // Shows the transport's state: the player's buttons, the slider's handle and the time labels.
  void RenderPlayer();
  void ReleasePlayer();
  void VUVeruziFileOpen(int64_t duration, int& screenWidth, int& screenHeight);
  void VUVeruziPosition(int64_t pts);
  void VUVeruziState(TPlayState state);
  void btnMuteClick();
  void btnMarkStartClick();
  void btnMarkEndClick();
  void btnFontClick();
  void btnDoneClick();

  TPfDataAdapter* adapter_;
  TEffectEditor editor_;
  TPreviewTransport transport_;
  int startPage_ = 0;
  bool shown_ = false;

  std::unique_ptr<TVUVeruzi> player_;
  TVideoPanel* pnlPreview_ = nullptr;
  QWidget* masks_[4] = {};  // top, left, right, bottom
  QToolButton* btnStartPlay_ = nullptr;
  QWidget* pnlEdit_ = nullptr;
  // The picture's place in both areas (letterboxed in its own shape); the crop box lies in it.
  TEdRect picture_;
  QWidget* pnlPicture_ = nullptr;
  TCropBoxWidget* pbCrop_ = nullptr;
  QWidget* shpBand_ = nullptr;
  QLabel* lblSample_ = nullptr;

  TMarkSlider* tbPosition_ = nullptr;
  QToolButton* btnPlayPause_ = nullptr;
  QToolButton* btnStop_ = nullptr;
  QPushButton* btnMarkStart_ = nullptr;
  QPushButton* btnMarkEnd_ = nullptr;
  QToolButton* btnMute_ = nullptr;
  QSlider* tbVolume_ = nullptr;
  QLabel* lblTime_ = nullptr;
  QLabel* lblDuration_ = nullptr;

  QTabWidget* pcEffects_ = nullptr;
  QLineEdit* edtStart_ = nullptr;
  QLineEdit* edtEnd_ = nullptr;
  QPushButton* btnTrimApply_ = nullptr;
  QLineEdit* edtMargins_[4] = {};  // top, left, right, bottom
  QPushButton* btnCropApply_ = nullptr;
  QCheckBox* chkWatermark_ = nullptr;
  QLineEdit* edtWatermark_ = nullptr;
  QPushButton* btnFont_ = nullptr;
  QSpinBox* seTop_ = nullptr;
  QSpinBox* seLeft_ = nullptr;
  QPushButton* btnWmApply_ = nullptr;
};

}  // namespace corvell
