/*
 * Finds the settings file, reads one group of it by hand and lays the values over the defaults of
 * the settings structures. For the connection, environment variables come last and win over the
 * file. A problem in the file is not thrown but recorded in the result, so callers must look at it
 * before they use the values. The rest derives from finished settings: the connection string with
 * or without its password, the server's host and port, and the path of the SQLite file.
 */
#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringDecoder>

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

QStringList settingKeys()
{
    return {QStringLiteral("Provider"), QStringLiteral("Data Source"), QStringLiteral("Initial Catalog"),
            QStringLiteral("User ID"), QStringLiteral("Password")};
}

QString settingsProblemText(const ConnectionSettings& settings)
{
    switch (settings.problem) {
    case SettingsProblem::None:
        return {};
    case SettingsProblem::Unreadable:
        return QStringLiteral("settings file unreadable: %1").arg(settings.sourceFile);
    case SettingsProblem::NotText:
        return QStringLiteral("settings file is not UTF-8 text: %1").arg(settings.sourceFile);
    case SettingsProblem::BadLine:
        return QStringLiteral("settings file %1: line %2 is neither a [group] nor a key=value setting")
            .arg(settings.sourceFile, settings.problemDetail);
    case SettingsProblem::UnknownKey:
        return QStringLiteral("settings file %1: unknown key \"%2\" in [Database] (known keys: %3)")
            .arg(settings.sourceFile, settings.problemDetail, settingKeys().join(QStringLiteral(", ")));
    }
    // The switch has no default, so a compiler can warn of an enumerator without a case; this
    // return serves a value outside those listed.
    return {};
}

namespace {

void overrideFromEnv(const char* name, QString& target)
{
    // A variable that is set but empty counts too: it replaces the file's value with an empty one.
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
// A file that is not such a text, or that names a key the group does not have (a
// misspelling), is refused: falling back to the defaults would quietly open another
// database than the one meant.
struct DatabaseGroup
{
    QHash<QString, QString> values;
    SettingsProblem problem = SettingsProblem::None;
    QString detail;
};

// Stops at the first problem. Values gathered before it stay in the result, so callers check
// `problem` before they read `values`.
DatabaseGroup readGroup(const QString& path, const QString& groupName, const QStringList& keys)
{
    DatabaseGroup group;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        group.problem = SettingsProblem::Unreadable;
        return group;
    }
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself and may return part of the file; only the error state
    // tells.
    if (file.error() != QFileDevice::NoError) {
        group.problem = SettingsProblem::Unreadable;
        return group;
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is converted lazily: decoding happens on assignment to a QString, so
    // hasError() means something only after this line.
    QString text = decode(bytes);
    // A zero byte is valid UTF-8 and would pass the decoder; plain ASCII saved as UTF-16 without a
    // byte order mark is caught by it.
    if (decode.hasError() || bytes.contains('\0')) {
        group.problem = SettingsProblem::NotText;
        return group;
    }
    // A byte order mark left in front would keep a first line "[Database]" from starting with "[".
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList known;
    for (const QString& key : keys)
        known.append(key.toLower());
    bool inGroup = false;
    int number = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Blank lines and comments count as well, so the number reported matches the one an editor
        // shows.
        ++number;
        // Trimming also drops the "\r" that Windows line endings leave after the split.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                group.problem = SettingsProblem::BadLine;
                group.detail = QString::number(number);
                return group;
            }
            // "[ database ]" matches "Database". A group may appear more than once; its values are
            // gathered together.
            inGroup = line.mid(1, line.size() - 2).trimmed().compare(groupName, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Tested before the group is looked at, so a malformed line in another group refuses the
        // file too. An `eq` of 0 means there is no key before the "=".
        if (eq <= 0 || line.left(eq).trimmed().isEmpty()) {
            group.problem = SettingsProblem::BadLine;
            group.detail = QString::number(number);
            return group;
        }
        // Keys of other groups are not checked, which lets [Database] and [Backup] share one file.
        if (!inGroup)
            continue;
        const QString written = line.left(eq).trimmed();
        const QString key = written.toLower();
        if (!known.contains(key)) {
            group.problem = SettingsProblem::UnknownKey;
            group.detail = written;
            return group;
        }
        QString value = line.mid(eq + 1).trimmed();
        // The size test keeps a lone quote from serving as both ends. Spaces inside the quotes
        // survive: a value written " x " keeps them.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A key written twice keeps its last value.
        group.values.insert(key, value);
    }
    return group;
}

DatabaseGroup readDatabaseGroup(const QString& path)
{
    return readGroup(path, QStringLiteral("Database"), settingKeys());
}

// The settings of the file at `path` alone.
ConnectionSettings settingsOfFile(const QString& path, bool named)
{
    ConnectionSettings s;
    const QFileInfo info(path);
    if (info.exists()) {
        s.sourceFile = path;
        DatabaseGroup group;
        // A folder at this path exists but holds no settings; it is reported rather than taken for
        // a missing file.
        if (info.isFile())
            group = readDatabaseGroup(path);
        else
            group.problem = SettingsProblem::Unreadable;
        if (group.problem != SettingsProblem::None) {
            s.readable = false;
            s.problem = group.problem;
            s.problemDetail = group.detail;
        } else {
            const QHash<QString, QString>& values = group.values;
            // Keys are in lower case here, as readGroup stores them. A missing key keeps the
            // default already in `s`, while a key with an empty value replaces it.
            s.provider = values.value(QStringLiteral("provider"), s.provider);
            s.dataSource = values.value(QStringLiteral("data source"), s.dataSource);
            s.initialCatalog = values.value(QStringLiteral("initial catalog"), s.initialCatalog);
            s.userId = values.value(QStringLiteral("user id"), s.userId);
            // The password is optional: leaving the key out means no password, which differs from
            // an empty one.
            if (values.contains(QStringLiteral("password")))
                s.password = values.value(QStringLiteral("password"));
        }
    } else if (named) {
        // A named settings file that does not exist is a broken set-up, not "use defaults".
        s.sourceFile = path;
        s.readable = false;
        s.problem = SettingsProblem::Unreadable;
    }
    return s;
}

} // namespace

// Reads the file alone, without the environment overrides of loadSettings; a missing file is a
// problem here.
ConnectionSettings loadSettingsFile(const QString& path)
{
    return settingsOfFile(path, true);
}

BackupSettings loadBackupSettings()
{
    BackupSettings b;
    const QString path = settingsFilePath();
    // Without a file the defaults stand and no problem is set.
    if (!QFileInfo(path).isFile())
        return b;
    const DatabaseGroup group =
        readGroup(path, QStringLiteral("Backup"), {QStringLiteral("Keep"), QStringLiteral("Folder")});
    if (group.problem != SettingsProblem::None) {
        b.problem = group.problem == SettingsProblem::UnknownKey
                        ? QStringLiteral("unknown key %1 in [Backup] of %2").arg(group.detail, path)
                        : QStringLiteral("settings file %1 unreadable").arg(path);
        return b;
    }
    if (group.values.contains(QStringLiteral("keep"))) {
        bool ok = false;
        const int keep = group.values.value(QStringLiteral("keep")).toInt(&ok);
        // "5x" fails the conversion and 1001 the range; either way `keep` stays at its default and
        // the folder is still read below.
        if (ok && keep >= 0 && keep <= 1000)
            b.keep = keep;
        else
            b.problem = QStringLiteral("[Backup] Keep=%1 is not a number from 0 to 1000")
                            .arg(group.values.value(QStringLiteral("keep")));
    }
    b.folder = group.values.value(QStringLiteral("folder"));
    return b;
}

ConnectionSettings loadSettings()
{
    // The file must be read before the overrides. They apply even when it has a problem, and the
    // problem stays recorded.
    ConnectionSettings s = settingsOfFile(settingsFilePath(), qEnvironmentVariableIsSet("QUILLMERE_CONFIG"));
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
    // One arg() call with all four values replaces the markers in a single pass, so a "%4" inside
    // a value stays as written.
    QString text = QStringLiteral("Provider=%1; Data Source=%2; Initial Catalog=%3; User ID=%4")
                       .arg(s.provider, s.dataSource, s.initialCatalog, s.userId);
    // Tests the stored password, not the argument: without one neither form has a Password part,
    // and an empty one still gives "; Password=".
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

ServerAddress serverAddress(const QString& dataSource)
{
    // The starting answer is the whole text as host and no port; text that does not parse as host
    // and port comes back that way.
    ServerAddress address{dataSource, std::nullopt};
    const auto portOf = [](const QString& text) -> std::optional<int> {
        bool ok = false;
        const int port = text.toInt(&ok);
        return ok ? std::optional(port) : std::nullopt;
    };
    // "[::1]:5432" gives host "::1" and port 5432, "[::1]" the host alone. With anything else
    // after the bracket, as in "[::1]:x", the text is kept whole.
    if (dataSource.startsWith(QLatin1Char('['))) {
        const qsizetype close = dataSource.indexOf(QLatin1Char(']'));
        if (close < 0)
            return address;
        const QString rest = dataSource.mid(close + 1);
        if (rest.isEmpty()) {
            address.host = dataSource.mid(1, close - 1);
        } else if (rest.startsWith(QLatin1Char(':'))) {
            if (const auto port = portOf(rest.mid(1))) {
                address.host = dataSource.mid(1, close - 1);
                address.port = port;
            }
        }
        return address;
    }
    // More than one colon outside a folder path: an IPv6 address, which without
    // brackets cannot carry a port.
    if (dataSource.count(QLatin1Char(':')) > 1 && !dataSource.startsWith(QLatin1Char('/')))
        return address;
    // "db:5433" gives "db" and 5433. In "C:\Data" the part after the colon is no number, so the
    // text stays whole, as does ":5433", which has no host.
    const qsizetype colon = dataSource.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        if (const auto port = portOf(dataSource.mid(colon + 1))) {
            address.host = dataSource.left(colon);
            address.port = port;
        }
    }
    // Done after the port is split off, so ".:5433" also ends with an empty host and keeps its
    // port.
    if (address.host == QLatin1String("."))
        address.host.clear();
    return address;
}

QString sqliteFilePath(const ConnectionSettings& settings)
{
    const QString folder = settings.dataSource == QLatin1String(".") || settings.dataSource.isEmpty()
                               ? defaultDataFolder()
                               : settings.dataSource;
    QString name = settings.initialCatalog;
    // "school" becomes "school.db", while "School.DB" stays as it is.
    if (!name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name += QStringLiteral(".db");
    // An absolute `name` is returned by filePath unchanged, and the folder then plays no part.
    return QDir(folder).filePath(name);
}

} // namespace qm
