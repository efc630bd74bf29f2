#include "app/play_control_frame.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>

#include "app/dialog_service.h"
#include "app/mark_slider.h"
#include "app/player_images.h"
#include "app/preview_controls.h"
#include "app/video_panel.h"
#include "jobs/media_info.h"
#include "jobs/pf_tools.h"
#include "media/base/base_component.h"
#include "media/player/ff_play.h"
#include "profiles/pf_data_adapter.h"

namespace corvell {

namespace {

// The display ratios of the list, in its order; 0 is the source's own, below 0 fills the panel.
constexpr float kRatios[] = {0.0f, -1.0f, 4.0f / 3.0f, 16.0f / 9.0f, 1.85f, 2.35f};

// Snapshot names are drawn until one is free: the generator repeats its sequence in every run.
constexpr int kMaxNameDraws = 1000;

}  // namespace

TPlayControlFrm::TPlayControlFrm(QWidget* parent, TPfDataAdapter* adapter)
    : QFrame(parent),
      adapter_(adapter ? adapter : TPfDataAdapter::Instance()),
      transport_(slider_, PlayerCalls(player_, pnlVideo_, [this] { return OpenEntry(); })) {
  setObjectName("PlayControlFrm");
  setFixedSize(236, 292);

  auto* title = new QLabel(tr("视频预览"), this);
  title->setGeometry(8, 2, 220, 20);

  cbbRatio_ = new QComboBox(this);
  cbbRatio_->setObjectName("cbbRatio");
  cbbRatio_->addItems({tr("原始比例"), tr("适应屏幕"), tr("4:3 视图"), tr("16:9 视图"),
                       tr("1.85:1 视图"), tr("2.35:1 视图")});
  cbbRatio_->setCurrentIndex(0);
  cbbRatio_->setGeometry(8, 24, 220, 22);
  connect(cbbRatio_, &QComboBox::activated, this, [this](int index) { cbbRatioChange(index); });

  pnlVideo_ = new TVideoPanel(this);
  pnlVideo_->setObjectName("pnlVideo");
  pnlVideo_->setGeometry(8, 50, 220, 157);
  pnlVideo_->SetCaption(tr("无视频"));
  btnStartPlay_ = MakeStartPlayButton(pnlVideo_, tr("开始播放"));
  const auto playPause = [this] {
    transport_.PlayPause();
    Render();
  };
  connect(btnStartPlay_, &QToolButton::clicked, this, playPause);

  MakeTimeLabels(this, QPoint(8, 210), 18, lblTime_, lblDuration_);

  tbPosition_ = new TMarkSlider(this);
  tbPosition_->setObjectName("tbPosition");
  tbPosition_->setGeometry(8, 230, 220, 26);
  ForwardSlider(tbPosition_, transport_, [this] { Render(); });

  const auto button = [this](const char* name, TPlayerImage image, int x) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    SetPlayerImage(b, image);
    b->setGeometry(x, 260, 26, 26);
    return b;
  };
  btnPlayPause_ = button("btnPlayPause", piPlay, 8);
  connect(btnPlayPause_, &QToolButton::clicked, this, playPause);
  btnStop_ = button("btnStop", piStop, 36);
  connect(btnStop_, &QToolButton::clicked, this, [this] {
    transport_.Stop();
    Render();
  });
  btnMute_ = button("btnMute", piSoundOn, 64);
  connect(btnMute_, &QToolButton::clicked, this, [this] { btnMuteClick(); });
  tbVolume_ = MakeVolumeSlider(this);
  tbVolume_->setGeometry(92, 260, 104, 26);
  // Until the slider is moved the player keeps its own volume.
  connect(tbVolume_, &QSlider::valueChanged, this, [this](int v) {
    if (player_) player_->SetAudioVolume(v);
  });
  // Space plays and pauses while the picture or the position slider has the focus (a focused
  // button keeps Space for itself).
  pnlVideo_->setFocusPolicy(Qt::StrongFocus);
  for (QWidget* target : {static_cast<QWidget*>(pnlVideo_), static_cast<QWidget*>(tbPosition_)}) {
    auto* space =
        new QShortcut(QKeySequence(Qt::Key_Space), target, nullptr, nullptr, Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, [this, playPause] {
      // What the play/pause button or, before the first play, the start-playing button does.
      if (btnPlayPause_->isEnabled() || btnStartPlay_->isVisible()) playPause();
    });
  }
  btnSnapshot_ = button("btnSnapshot", piSnapshot, 202);
  btnSnapshot_->setToolTip(tr("视频截图"));
  connect(btnSnapshot_, &QToolButton::clicked, this, [this] { btnSnapshotClick(); });
  Render();

  if (adapter_) {
    itemRegistration_ = adapter_->RegisterItemHandler(
        TItemSlot::PreviewControls, [this](TMediaInfo* entry) { ItemChanged(entry); });
  }
  CreatePlayer();
}

TPlayControlFrm::~TPlayControlFrm() {
  // The player's threads paint into the panel: they end before the panel goes.
  player_.reset();
}

QString TPlayControlFrm::VideoCaption() const {
  return pnlVideo_->Caption();
}

bool TPlayControlFrm::ShowsPicture() const {
  return pnlVideo_->HasPicture();
}

void TPlayControlFrm::CreatePlayer() {
  player_ = std::make_unique<TVUVeruzi>();
  player_->OnFileOpen = [this](const void*, int64_t duration, int w, int h, int& sw, int& sh) {
    VUVeruziFileOpen(duration, w, h, sw, sh);
  };
  player_->OnPosition = [this](const void*, int64_t pts) { VUVeruziPosition(pts); };
  player_->OnState = [this](const void*, TPlayState state) { VUVeruziState(state); };
  LoadPlayerLibraries();
}

void TPlayControlFrm::LoadPlayerLibraries() {
  if (!adapter_ || player_->LibrariesLoaded()) return;
  if (!player_->LoadLibraries(adapter_->AppDir() + adapter_->LibFolder()))
    Log(player_->LastError());
}

void TPlayControlFrm::Suspend(bool resume) {
  if (resume) {
    if (!player_) CreatePlayer();
    return;
  }
  transport_.Suspend();
  if (player_) {
    player_->Stop(true);
    player_.reset();
  }
  pnlVideo_->Reset();
  Render();
}

void TPlayControlFrm::ItemChanged(TMediaInfo* entry) {
  // A file not probed yet waits like no file; its probe's end makes it current again.
  if (entry && entry->ProbePending) entry = nullptr;
  // The player keeps its handlers, so the next file that plays reports its position.
  transport_.Choose(entry != nullptr);
  pnlVideo_->SetCaption(entry ? QString() : tr("无视频"));
  filePath_ = entry ? entry->FilePath : std::string();
  Render();
}

bool TPlayControlFrm::OpenEntry() {
  if (!player_ || filePath_.empty()) return false;
  if (!player_->Open(filePath_, pnlVideo_, false)) {
    Log(player_->LastError());
    return false;
  }
  return true;
}

void TPlayControlFrm::Render() {
  const bool active = transport_.Active();
  for (QWidget* w :
       std::initializer_list<QWidget*>{tbPosition_, cbbRatio_, btnStop_, btnSnapshot_, btnMute_})
    w->setEnabled(active);
  // The volume works only with sound.
  tbVolume_->setEnabled(active && !(player_ && player_->Mute()));
  // Once the chosen file has played, play/pause alone opens it again.
  btnPlayPause_->setEnabled(active || (transport_.HasFile() && transport_.OpenedSinceChosen()));
  SetPlayerImage(btnPlayPause_, transport_.ShowsPause() ? piPause : piPlay);
  btnStartPlay_->setVisible(transport_.ShowsStartButton());
  ShowSlider(slider_, tbPosition_, lblTime_, lblDuration_);
}

void TPlayControlFrm::Log(const std::string& line) {
  // The player's failures carry the libraries' error numbers: with the system's words.
  if (adapter_) adapter_->Log(NameSystemErrors(line));
}

void TPlayControlFrm::VUVeruziFileOpen(int64_t duration, int frameWidth, int frameHeight,
                                       int& screenWidth, int& screenHeight) {
  Log(player_->GetFileInfoText());
  char line[128];
  std::snprintf(line, sizeof line, "Duration: %s, Resolution: %dx%d",
                PreviewTimeText(duration).c_str(), frameWidth, frameHeight);
  Log(line);
  screenWidth = pnlVideo_->width();
  screenHeight = pnlVideo_->height();
  PrepareSlider(tbPosition_, duration, 5);
  transport_.FileOpened(duration, tbPosition_->maximum());
}

void TPlayControlFrm::VUVeruziPosition(int64_t pts) {
  transport_.Position(pts);
  Render();
}

void TPlayControlFrm::VUVeruziState(TPlayState state) {
  // A file whose last position report falls short of its duration's second ends here.
  // An end that arrives after the next file was opened was the last file's.
  if (state != TPlayState::psEnd || !player_ || player_->PlayState() != TPlayState::psEnd) return;
  transport_.EndOfFile();
  Render();
}

void TPlayControlFrm::btnMuteClick() {
  if (player_) ToggleMute(*player_, btnMute_, tbVolume_);
}

void TPlayControlFrm::cbbRatioChange(int index) {
  if (player_ && index >= 0 && index < int(std::size(kRatios)))
    player_->SetAspectRatio(kRatios[index]);
}

void TPlayControlFrm::btnSnapshotClick() {
  if (!player_ || !adapter_) return;
  int64_t pts = 0;
  const TBitmap& frame = player_->CurrentFrame(pts);
  if (frame.Width() <= 0) return;
  const QImage image =
      QImage(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888)
          .copy();
  const std::string path = DrawFreeName(
      kMaxNameDraws,
      [&] { return adapter_->OutputDir() + "/" + TPFTools::RandomName16() + ".jpg"; },
      [](const std::string& name) { return QFileInfo::exists(QString::fromStdString(name)); });
  QImageWriter writer(QString::fromStdString(path), "jpg");
  if (QFileInfo::exists(writer.fileName()) || !writer.write(image)) {
    // The log stays as it is; the user is told directly.
    TDialogService::Warning(this, TDialogService::Caption(),
                            QString("%1: %2").arg(writer.fileName(), writer.errorString()));
    return;
  }
  // Appended: the log holds the run's failure messages, which a snapshot must not wipe out.
  Log(tr("截图成功: ").toStdString() + path);
}

}  // namespace corvell
