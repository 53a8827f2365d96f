#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// The [Database] group of a hand-written settings file, keys folded to lower case.
// Read by hand rather than through QSettings, whose INI format takes "\" as an
// escape (a Windows folder "D:\Data" would lose its separators), "," as a list
// separator and ";" as the start of a comment anywhere in a value, so that
// passwords and paths would not come through as written. Here a value is the text
// after the first "=", trimmed, with one pair of enclosing double quotes removed;
// lines starting with ";" or "#" are comments; section and key names are matched
// without regard to letter case, as Windows reads INI files.
std::optional<QHash<QString, QString>> readDatabaseGroup(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QHash<QString, QString> values;
    bool inGroup = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inGroup =
                line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        values.insert(key, value);
    }
    return values;
}

} // namespace

ConnectionSettings loadSettings()
{
    ConnectionSettings s;
    const QString path = settingsFilePath();
    const QFileInfo info(path);
    if (info.exists()) {
        s.sourceFile = path;
        const auto group = info.isFile() ? readDatabaseGroup(path) : std::nullopt;
        if (!group) {
            s.readable = false;
        } else {
            s.provider = group->value(QStringLiteral("provider"), s.provider);
            s.dataSource = group->value(QStringLiteral("data source"), s.dataSource);
            s.initialCatalog = group->value(QStringLiteral("initial catalog"), s.initialCatalog);
            s.userId = group->value(QStringLiteral("user id"), s.userId);
            if (group->contains(QStringLiteral("password")))
                s.password = group->value(QStringLiteral("password"));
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
