/*
 * Builds the widgets the two previews share and wires the position slider both ways with a
 * TPreviewTransport. ForwardSlider hands the user's moves, presses and releases to the transport
 * and re-renders. ShowSlider writes the transport's slider model back without raising signals.
 * PlayerCalls gives the transport the window's player operations through references to the
 * window's own members, so the window must outlive the transport and the slider.
 */
#include "app/preview_controls.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/mark_slider.h"
#include "app/player_images.h"
#include "app/video_panel.h"
#include "jobs/preview_slider.h"
#include "media/player/ff_play.h"

namespace corvell {

QToolButton* MakeStartPlayButton(QWidget* panel, const QString& hint) {
  auto* button = new QToolButton(panel);
  button->setObjectName("btnStartPlay");
  button->setToolTip(hint);
  button->setIcon(StartPlayIcon());
  button->setIconSize(QSize(64, 64));
  button->setAutoRaise(true);
  // Centres on the panel's current size, so the panel must be sized first: a 220 x 157 panel puts
  // the button at (75, 43).
  button->setGeometry((panel->width() - 70) / 2, (panel->height() - 70) / 2, 70, 70);
  button->hide();
  return button;
}

QSlider* MakeVolumeSlider(QWidget* parent) {
  auto* volume = new QSlider(Qt::Horizontal, parent);
  volume->setObjectName("tbVolume");
  volume->setRange(0, 128);
  volume->setValue(64);
  volume->setPageStep(10);
  volume->setTickInterval(20);
  volume->setTickPosition(QSlider::TicksBelow);
  return volume;
}

void MakeTimeLabels(QWidget* parent, QPoint at, int height, QLabel*& time, QLabel*& duration) {
  time = new QLabel("00:00:00", parent);
  time->setObjectName("lblTime");
  time->setGeometry(at.x(), at.y(), 62, height);
  auto* slash = new QLabel("/", parent);
  slash->setGeometry(at.x() + 62, at.y(), 8, height);
  duration = new QLabel("00:00:00", parent);
  duration->setObjectName("lblDuration");
  duration->setGeometry(at.x() + 72, at.y(), 62, height);
}

void ToggleMute(TVUVeruzi& player, QToolButton* mute, QSlider* volume) {
  const bool on = !player.Mute();
  player.SetMute(on);
  SetPlayerImage(mute, on ? piMuted : piSoundOn);
  volume->setEnabled(!on);
}

// The lambdas capture the caller's members by reference and read them at each call: a player made
// later is used, and while it is null the open, pause and seek calls do nothing.
TPreviewCalls PlayerCalls(const std::unique_ptr<TVUVeruzi>& player, TVideoPanel* const& panel,
                          std::function<bool()> open) {
  return {std::move(open),
          [&player] {
            if (player) player->TogglePause();
          },
          [&player](int64_t target) {
            if (player) player->Seek(0, false, target);
          },
          [&player, &panel] {
            // The panel is cleared even when no player exists, so a stop always leaves the cleared
            // picture.
            if (player) player->Stop(true);
            panel->Reset();
          }};
}

void ForwardSlider(TMarkSlider* slider, TPreviewTransport& transport,
                   const std::function<void()>& render) {
  // Only the user's moves reach here: ShowSlider sets the handle quietly.
  QObject::connect(slider, &QSlider::valueChanged, slider, [&transport, render](int v) {
    transport.SliderMoved(v);
    render();
  });
  slider->OnPress = [&transport, render] {
    transport.SliderPressed();
    render();
  };
  // A press on the groove, away from the handle, carries the slider value under the press.
  slider->OnGroovePress = [&transport, render](int value) {
    transport.GroovePressed(value);
    render();
  };
  slider->OnRelease = [&transport, render] {
    transport.SliderReleased();
    render();
  };
}

void PrepareSlider(TMarkSlider* slider, int64_t mediaDuration, int tickFrequency) {
  slider->setTickInterval(tickFrequency);
  // One slider step per pixel: a 220-pixel slider runs from 0 to 220. The slider must already have
  // its width.
  slider->setMaximum(slider->width());
  slider->SetSelection(0, 0);
  // A duration of zero or below leaves no handle to drag.
  slider->SetThumbVisible(mediaDuration > 0);
}

void ShowSlider(const TPreviewSlider& sync, TMarkSlider* slider, QLabel* time, QLabel* duration) {
  time->setText(QString::fromStdString(sync.TimeText()));
  duration->setText(QString::fromStdString(sync.DurationText()));
  // While the user holds the handle, position reports do not pull it away from the drag; an equal
  // value is not set again.
  if (slider->value() != sync.Value() && !slider->isSliderDown()) {
    const QSignalBlocker quiet(slider);
    slider->setValue(sync.Value());
  }
}

}  // namespace corvell
