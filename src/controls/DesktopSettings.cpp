/*
 * Locates and opens the desktop's INI file; each desktopSettings call works out the path again and
 * gives the caller its own QSettings, which writes pending changes when destroyed.
 */
#include "controls/DesktopSettings.h"

#include "data/Settings.h"

#include <QFileInfo>
#include <QSettings>

namespace qm::ui {

QString desktopSettingsPath()
{
    const QString env = qEnvironmentVariable("QUILLMERE_DESKTOP");
    if (!env.isEmpty())
        return env;
    return QFileInfo(qm::settingsFilePath()).absolutePath() + QStringLiteral("/quillmere-desktop.ini");
}

std::unique_ptr<QSettings> desktopSettings()
{
    return std::make_unique<QSettings>(desktopSettingsPath(), QSettings::IniFormat);
}

} // namespace qm::ui
