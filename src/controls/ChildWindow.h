#pragma once

class QAbstractButton;
class QWidget;

// Child windows of the frame. Every one is built the same way:
//
// - Its constructor loads what it shows and calls setUpChildWindow once, last.
// - A database failure while it loads is not caught there: the constructor raises
//   qm::Error, the frame's guard shows the standard message once, and the window
//   does not open (a window with half its data would invite work on nothing).
// - Its 关闭 button calls closeChildWindow.
// - The frame puts it at the top-left corner of its work area, with a fixed border
//   and no minimise or maximise button.
namespace qm::ui {

// Fixes the window's size to its outer size in twips (border and title bar of the
// child window included), or to what its contents need when that is more, and
// wires Enter and Esc: Esc presses `cancelButton`; Enter presses `defaultButton`
// unless the focus is in a multi-line box or on another button. Either may be null.
void setUpChildWindow(QWidget* window, int outerWidthTwips, int outerHeightTwips, QAbstractButton* defaultButton,
                      QAbstractButton* cancelButton);

// Closes the window a widget is the content of: the frame's child window when it
// sits in one (which releases it), otherwise the widget itself. For the 关闭 buttons.
void closeChildWindow(QWidget* content);

// The Enter and Esc wiring alone, for windows and panes that need no sizing.
void setCancelButton(QWidget* window, QAbstractButton* button);
void setDefaultButton(QWidget* window, QAbstractButton* button);

} // namespace qm::ui
