#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace qm::ui {

// The desktop's own settings (window places, last folders of the file dialogs): an
// INI file beside the connection settings, quillmere-desktop.ini, or the file that
// QUILLMERE_DESKTOP names. The connection settings file is never written.
QString desktopSettingsPath();
std::unique_ptr<QSettings> desktopSettings();

} // namespace qm::ui
