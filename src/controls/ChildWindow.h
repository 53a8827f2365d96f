#pragma once

#include <QSize>

#include <functional>

class QAbstractButton;
class QKeySequence;
class QMdiArea;
class QMdiSubWindow;
class QString;
class QWidget;

// Child windows of the frame. Every one is built the same way:
//
// - Its constructor loads what it shows and calls setUpChildWindow once, last.
// - A database failure while it loads is not caught there: the constructor raises
//   qm::Error, the frame's guard shows the standard message once, and the window
//   does not open (a window with half its data would invite work on nothing).
// - Its 关闭 button calls closeChildWindow.
// - The frame puts it at the top-left corner of its work area (or where the user
//   last left it), with no minimise or maximise button; the user may enlarge it.
namespace qm::ui {

// Gives the window its designed outer size in twips (border and title bar of the
// child window included), or what its contents ask for when that is more, as its
// opening size; its smallest size is what its layout needs, so it fits small
// screens. Wires Enter and Esc: Esc presses `cancelButton`; Enter presses
// `defaultButton` unless the focus is in a multi-line box or on another button.
// Either may be null.
void setUpChildWindow(QWidget* window, int outerWidthTwips, int outerHeightTwips, QAbstractButton* defaultButton,
                      QAbstractButton* cancelButton);

// The usual keys of a browser, for the buttons that carry the usual names: Ctrl+N
// presses cmdAdd, F2 cmdEdit, Del cmdDel (a box being typed in keeps its Del),
// Ctrl+P cmdPrint, Ctrl+E cmdStuExport, F5 cmdQuery; the 关闭 button (cmdClose)
// names the child window's own close key, Ctrl+W. Each button's tooltip names its key. A double click on a list entry
// or grid row presses cmdEdit (cmdFamEdit for the family grid dg_Family). Called by
// setUpChildWindow.
void addUsualKeys(QWidget* window);
// One key for one button of the window, shown in the button's tooltip.
void addButtonKey(QWidget* window, QAbstractButton* button, const QKeySequence& key);

// F5 in the window runs `refresh`: the browser reads its lists again from the
// database, keeping what was chosen where it still exists. `refresh` shows its own
// failures (qm::ui::guard).
void addRefreshKey(QWidget* window, std::function<void()> refresh);

// The outer size the window should open at (see setUpChildWindow); an invalid
// size for a widget that was not set up.
QSize designedOuterSize(const QWidget* window);

// Sizes and places a child window in the frame's work area: the size and position
// the user left it at last time under `placeKey` (in the desktop settings), else
// its designed size at the top-left corner; always inside the work area and never
// below what its contents need. Remembers the place when it closes.
void placeChildWindow(QMdiSubWindow* sub, QMdiArea* area, const QString& placeKey);

// Closes the window a widget is the content of: the frame's child window when it
// sits in one (which releases it), otherwise the widget itself. For the 关闭 buttons.
void closeChildWindow(QWidget* content);

// The Enter and Esc wiring alone, for windows and panes that need no sizing. A key
// pressed while a drop-down list or calendar of the window is open belongs to that
// popup: Esc closes the popup only, Enter picks its entry; pressed again, it acts
// on the window.
void setCancelButton(QWidget* window, QAbstractButton* button);
void setDefaultButton(QWidget* window, QAbstractButton* button);

} // namespace qm::ui
