#pragma once

// What the preview pane and the effects editor do alike with their position slider and time
// labels when the player opens a file or reports a position.

#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "jobs/preview_transport.h"

class QLabel;
class QSlider;
class QToolButton;
class QWidget;

namespace corvell {

class TMarkSlider;
class TPreviewSlider;
class TVideoPanel;
class TVUVeruzi;

// The hidden 70 x 70 start-playing button in the middle of a video panel.
QToolButton* MakeStartPlayButton(QWidget* panel, const QString& hint);
// The volume slider: 0 to 128, at 64, page 10, a tick every 20.
QSlider* MakeVolumeSlider(QWidget* parent);
// The time label, "/" and the duration label in a row from `at`, each `height` high.
void MakeTimeLabels(QWidget* parent, QPoint at, int height, QLabel*& time, QLabel*& duration);
// Mute on or off: the button's image follows and the volume slider works only with sound.
void ToggleMute(TVUVeruzi& player, QToolButton* mute, QSlider* volume);

// What a preview's transport asks of its window's player (`player` may be empty meanwhile):
// `open` opens the file; a stop also clears `panel`.
TPreviewCalls PlayerCalls(const std::unique_ptr<TVUVeruzi>& player, TVideoPanel* const& panel,
                          std::function<bool()> open);
// Forwards the user's moves of `slider` and its press and release to `transport`, then runs
// `render`.
void ForwardSlider(TMarkSlider* slider, TPreviewTransport& transport,
                   const std::function<void()>& render);

// A file opened: the slider's ticks, its maximum (its own width) and an empty selection, and a
// thumb only for a known duration.
void PrepareSlider(TMarkSlider* slider, int64_t mediaDuration, int tickFrequency);

// The handle's place and the two time labels as `sync` has them. Setting the handle here is not
// the user's move: the slider's change signal stays quiet.
void ShowSlider(const TPreviewSlider& sync, TMarkSlider* slider, QLabel* time, QLabel* duration);

}  // namespace corvell
