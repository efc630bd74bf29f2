#pragma once

// The program's skin: a Qt style sheet in the "Skin" folder below the runtime folder. It only
// changes colours, borders and fonts; every window keeps its layout.

#include <QString>

namespace corvell {

inline constexpr char kSkinName[] = "Aluminium";

// Applies "<skinDir><kSkinName>.qss" to the whole application; false when there is none.
bool LoadSkin(const QString& skinDir);

}  // namespace corvell
