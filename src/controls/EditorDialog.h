#pragma once

#include <QList>

class QDialog;
class QLineEdit;
class QWidget;

namespace qm::ui {

// The look every editor dialog shares: a fixed border, no minimise or maximise
// button, at least the given size (in twips), centred on the screen.
// When it first shows, Tab follows the order on screen (orderTabsOnScreen) and the
// focus is in its first box.
void prepareEditorDialog(QDialog* dialog, int widthTwips, int heightTwips);

// Sets the Tab order of the controls in `top` to their order on screen: the boxes
// line by line from the top, left to right on a line, then the push buttons.
// Returns that order. Call it once the layout has placed the controls.
QList<QWidget*> orderTabsOnScreen(QWidget* top);

// Password boxes show "*" for every character typed.
void maskPassword(QLineEdit* box);

} // namespace qm::ui
