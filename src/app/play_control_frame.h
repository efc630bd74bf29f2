#pragma once

// The preview pane of the main window's middle column: plays the current entry's file in a
// small video panel with its own player, with play/pause, stop, mute, volume, seeking, a display
// ratio and a snapshot, and writes what it learns about an opened file to the log.

#include <QFrame>
#include <functional>
#include <memory>
#include <string>

#include "jobs/preview_slider.h"
#include "jobs/preview_transport.h"
#include "profiles/pf_data_adapter.h"

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace corvell {

class TMediaInfo;
class TPfDataAdapter;
class TVideoPanel;
class TMarkSlider;
// The player stays out of this header: windows that include it need not see its types.
class TVUVeruzi;
enum class TPlayState;

class TPlayControlFrm : public QFrame {
  Q_OBJECT

 public:
  // Registers the current-entry listener in the preview controls' item slot of `adapter` (null: the
  // program's one).
  explicit TPlayControlFrm(QWidget* parent = nullptr, TPfDataAdapter* adapter = nullptr);
  ~TPlayControlFrm() override;

  // false: the player is stopped and released (the effects editor plays meanwhile); true: a
  // new player is made and bound.
  void Suspend(bool resume);

  // The player, or null while suspended.
  TVUVeruzi* Player() const { return player_.get(); }
  // The video panel's caption ("无视频" without an entry), and whether it shows a picture.
  QString VideoCaption() const;
  bool ShowsPicture() const;

 private:
  void CreatePlayer();
  void LoadPlayerLibraries();
  void ItemChanged(TMediaInfo* entry);
  bool OpenEntry();
  // Shows the transport's state: buttons, the slider's handle and the time labels.
  void Render();
  void Log(const std::string& line);

  void VUVeruziFileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                        int& screenHeight);
  void VUVeruziPosition(int64_t pts);
  void VUVeruziState(TPlayState state);
  void btnMuteClick();
  void cbbRatioChange(int index);
  void btnSnapshotClick();

  TPfDataAdapter* adapter_;
  std::unique_ptr<TVUVeruzi> player_;
  TAdapterRegistration itemRegistration_;
  TPreviewSlider slider_;
  TPreviewTransport transport_;
  std::string filePath_;  // of the entry that plays when asked

  QComboBox* cbbRatio_ = nullptr;
  TVideoPanel* pnlVideo_ = nullptr;
  QToolButton* btnStartPlay_ = nullptr;
  QLabel* lblTime_ = nullptr;
  QLabel* lblDuration_ = nullptr;
  TMarkSlider* tbPosition_ = nullptr;
  QToolButton* btnPlayPause_ = nullptr;
  QToolButton* btnStop_ = nullptr;
  QToolButton* btnMute_ = nullptr;
  QSlider* tbVolume_ = nullptr;
  QToolButton* btnSnapshot_ = nullptr;
};

}  // namespace corvell
