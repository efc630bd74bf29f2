#pragma once

// What the preview pane and the effects editor do alike with their position slider and time
// labels when the player opens a file or reports a position.

#include <QPoint>
#include <QString>
#include <cstdint>

class QLabel;
class QSlider;
class QToolButton;
class QWidget;

namespace corvell {

class TMarkSlider;
class TPreviewSlider;
class TVUVeruzi;

// The hidden 70 x 70 start-playing button in the middle of a video panel.
QToolButton* MakeStartPlayButton(QWidget* panel, const QString& hint);
// The volume slider: 0 to 128, at 64, page 10, a tick every 20.
QSlider* MakeVolumeSlider(QWidget* parent);
// The time label, "/" and the duration label in a row from `at`, each `height` high.
void MakeTimeLabels(QWidget* parent, QPoint at, int height, QLabel*& time, QLabel*& duration);
// Mute on or off: the button's image follows and the volume slider works only with sound.
void ToggleMute(TVUVeruzi& player, QToolButton* mute, QSlider* volume);

// A file opened: the duration label, the time label at "00:00:00", the slider's ticks, its
// maximum (its own width), an empty selection, a thumb only for a known duration, position 0.
void ShowFileOpened(TPreviewSlider& sync, TMarkSlider* slider, QLabel* time, QLabel* duration,
                    int64_t mediaDuration, int tickFrequency);

// A position report: the time label and, unless the guard swallows it, the slider. True when
// playing has ended (the time label reads the duration label).
bool ShowPosition(TPreviewSlider& sync, TMarkSlider* slider, QLabel* time, int64_t pts);

}  // namespace corvell
