#pragma once

#include <QIcon>
#include <QString>

namespace qm::ui {

// The program's pictures, drawn with QPainter so they are crisp at any scale and
// need no image plugin. Keys: the toolbar's "imgClass", "imgStudent",
// "imgGeneral", "imgQuery", "imgExit"; the class trees' "imgGlobalFolder",
// "imgClosedFolder", "imgOpenedFolder", "imgDeselectedFile", "imgSelectedFile";
// an unknown key gives an empty icon.
QIcon icon(const QString& key);

} // namespace qm::ui
