#pragma once

class QDialog;
class QLineEdit;

namespace qm::ui {

// The look every editor dialog shares: a fixed border, no minimise or maximise
// button, at least the given size (in twips), centred on the screen.
void prepareEditorDialog(QDialog* dialog, int widthTwips, int heightTwips);

// Password boxes show "*" for every character typed.
void maskPassword(QLineEdit* box);

} // namespace qm::ui
