#pragma once

// The images of the preview controls, shared by the preview pane and the effects editor. The
// buttons carry the index of the image they show in the property "imageIndex", so that the
// state a button shows can be read back.

#include <QIcon>

class QAbstractButton;

namespace corvell {

enum TPlayerImage {
  piStop = 0,
  piPause = 1,
  piPlay = 2,
  piSnapshot = 3,
  piMuted = 4,
  piSoundOn = 5
};

QIcon PlayerIcon(TPlayerImage image);
// The large round start-playing button (64 x 64).
QIcon StartPlayIcon();

void SetPlayerImage(QAbstractButton* button, TPlayerImage image);
int PlayerImageOf(const QAbstractButton* button);

}  // namespace corvell
