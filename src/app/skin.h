#pragma once

// The program's skin: a Qt style sheet in the "Skin" folder below the runtime folder, and the
// palette that goes with it. The skin and the windows paint light backgrounds (the skin's greys,
// the list's rows, the panes' stripes), so the texts on them take the skin's dark colours too,
// whatever palette the desktop offers: a dark or high-contrast desktop theme would otherwise
// write white text on the skin's light greys. It only changes colours, borders and fonts; every
// window keeps its layout.

#include <QPalette>
#include <QString>

namespace corvell {

inline constexpr char kSkinName[] = "Aluminium";

// The light palette of the skin: dark texts on light backgrounds, in every colour group.
QPalette SkinPalette();

// Gives the whole application the skin's palette and applies "<skinDir><kSkinName>.qss"; false
// when there is no style sheet (the palette is set all the same).
bool LoadSkin(const QString& skinDir);

}  // namespace corvell
