#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace qm {

QString settingsFilePath()
{
    const QString env = qEnvironmentVariable("QUILLMERE_CONFIG");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quillmere/quillmere.ini";
}

QString defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quillmere";
}

namespace {

void overrideFromEnv(const char* name, QString& target)
{
    if (qEnvironmentVariableIsSet(name))
        target = qEnvironmentVariable(name);
}

} // namespace

ConnectionSettings loadSettings()
{
    ConnectionSettings s;
    const QString path = settingsFilePath();
    const QFileInfo info(path);
    if (info.exists()) {
        s.sourceFile = path;
        if (!info.isFile() || !info.isReadable()) {
            s.readable = false;
        } else {
            QSettings ini(path, QSettings::IniFormat);
            if (ini.status() != QSettings::NoError) {
                s.readable = false;
            } else {
                ini.beginGroup(QStringLiteral("Database"));
                s.provider = ini.value(QStringLiteral("Provider"), s.provider).toString();
                s.dataSource = ini.value(QStringLiteral("Data Source"), s.dataSource).toString();
                s.initialCatalog = ini.value(QStringLiteral("Initial Catalog"), s.initialCatalog).toString();
                s.userId = ini.value(QStringLiteral("User ID"), s.userId).toString();
                if (ini.contains(QStringLiteral("Password")))
                    s.password = ini.value(QStringLiteral("Password")).toString();
                ini.endGroup();
            }
        }
    } else if (qEnvironmentVariableIsSet("QUILLMERE_CONFIG")) {
        // A named settings file that does not exist is a broken set-up, not "use defaults".
        s.sourceFile = path;
        s.readable = false;
    }
    overrideFromEnv("QUILLMERE_PROVIDER", s.provider);
    overrideFromEnv("QUILLMERE_DATA_SOURCE", s.dataSource);
    overrideFromEnv("QUILLMERE_INITIAL_CATALOG", s.initialCatalog);
    overrideFromEnv("QUILLMERE_USER_ID", s.userId);
    if (qEnvironmentVariableIsSet("QUILLMERE_PASSWORD"))
        s.password = qEnvironmentVariable("QUILLMERE_PASSWORD");
    return s;
}

namespace {

QString joined(const ConnectionSettings& s, const QString& password)
{
    QString text = QStringLiteral("Provider=%1; Data Source=%2; Initial Catalog=%3; User ID=%4")
                       .arg(s.provider, s.dataSource, s.initialCatalog, s.userId);
    if (s.password)
        text += QStringLiteral("; Password=") + password;
    return text;
}

} // namespace

QString connectionString(const ConnectionSettings& settings)
{
    return joined(settings, settings.password.value_or(QString()));
}

QString redactedConnectionString(const ConnectionSettings& settings)
{
    return joined(settings, QStringLiteral("***"));
}

QString sqliteFilePath(const ConnectionSettings& settings)
{
    const QString folder = settings.dataSource == QLatin1String(".") || settings.dataSource.isEmpty()
                               ? defaultDataFolder()
                               : settings.dataSource;
    QString name = settings.initialCatalog;
    if (!name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name += QStringLiteral(".db");
    return QDir(folder).filePath(name);
}

} // namespace qm
