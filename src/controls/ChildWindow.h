#pragma once

class QWidget;

namespace qm::ui {

// Closes the window a widget is the content of: the frame's child window when it
// sits in one (which releases it), otherwise the widget itself. For the 关闭 buttons.
void closeChildWindow(QWidget* content);

} // namespace qm::ui

class QAbstractButton;

namespace qm::ui {

// Child windows are plain widgets, not dialogs, so Enter and Esc are wired here:
// Esc presses the cancel button; Enter presses the default button unless the focus
// is in a multi-line box or on another button.
void setCancelButton(QWidget* window, QAbstractButton* button);
void setDefaultButton(QWidget* window, QAbstractButton* button);

} // namespace qm::ui
