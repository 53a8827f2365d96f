#pragma once

#include <QString>

class QMainWindow;
class QWidget;

namespace qm {
class Connection;
}

namespace qm::app {

// The text of 关于 Quillmere (rich text): the version, the database the session
// uses (never its password) and the libraries the program runs on, with their
// licences.
QString aboutText(const qm::Connection& conn);

// The 关于 Quillmere dialog, modal, for the session connection.
void showAbout(QWidget* parent);

// Adds the menu 帮助 (mnuHelp) with 关于 Quillmere (mnuHelp_1) at the end of the
// frame's menu bar.
void addHelpMenu(QMainWindow& frame);

} // namespace qm::app
