#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qm {

// The five connection settings. Provider is "SQLite" (the default, an embedded
// file) or "PostgreSQL". For SQLite, Data Source "." is the user's data folder and
// Initial Catalog names the file (Quillmere -> Quillmere.db); for PostgreSQL, Data
// Source is host[:port], Initial Catalog the database and User ID the role.
// Why a settings file cannot be used.
enum class SettingsProblem
{
    None,
    Unreadable, // missing although named, not a file, or no permission to read it
    NotText,    // not UTF-8 text
    BadLine,    // a line that is neither a comment, a [group] nor a key=value pair
    UnknownKey, // a key in [Database] other than the five settings
};

struct ConnectionSettings
{
    QString provider = QStringLiteral("SQLite");
    QString dataSource = QStringLiteral(".");
    QString initialCatalog = QStringLiteral("Quillmere");
    QString userId = QStringLiteral("sa");
    std::optional<QString> password;

    // False when the settings file cannot be used (see problem); opening then fails
    // rather than falling back to the defaults.
    bool readable = true;
    SettingsProblem problem = SettingsProblem::None;
    // BadLine: the line number; UnknownKey: the key as written.
    QString problemDetail;
    // The file the settings came from (empty when only defaults were used).
    QString sourceFile;
};

// The keys of the [Database] group, as the README spells them.
QStringList settingKeys();

// Why the settings file cannot be used, naming the file (and the key or line), for
// the log; empty when it can be used.
QString settingsProblemText(const ConnectionSettings& settings);

// The settings file: QUILLMERE_CONFIG when set, otherwise quillmere.ini in the
// user's config folder.
QString settingsFilePath();

// Reads the settings file (group [Database]) and applies the environment
// overrides QUILLMERE_PROVIDER, QUILLMERE_DATA_SOURCE, QUILLMERE_INITIAL_CATALOG,
// QUILLMERE_USER_ID and QUILLMERE_PASSWORD.
ConnectionSettings loadSettings();

// The [Database] settings of the file at `path` alone, without the environment's
// overrides (the target of a copy between two databases). A missing file is
// Unreadable.
ConnectionSettings loadSettingsFile(const QString& path);

// The [Backup] group of the settings file: the automatic copies of the embedded
// database. Keep= how many to keep (0: none are made), Folder= where (empty: the
// folder "backups" beside the database file).
struct BackupSettings
{
    int keep = 7;
    QString folder;
    // Why the group could not be used (for the log); the defaults apply then.
    QString problem;
};
BackupSettings loadBackupSettings();

// "Provider=…; Data Source=…; Initial Catalog=…; User ID=…" and, only when a
// password is set, "; Password=…". Holds the password: never log or show it.
QString connectionString(const ConnectionSettings& settings);

// The same string with the password replaced by "***", for the log.
QString redactedConnectionString(const ConnectionSettings& settings);

// A PostgreSQL Data Source taken apart: "host", "host:port", "[IPv6 address]:port",
// "[IPv6 address]", or an IPv6 address without brackets and so without a port
// ("::1"). A socket folder works as host ("/run/postgresql:5432"). A port that is
// not a number leaves the whole text as the host, for the server lookup to refuse.
struct ServerAddress
{
    QString host; // empty: libpq's default
    std::optional<int> port;
};
ServerAddress serverAddress(const QString& dataSource);

// The folder that Data Source "." stands for.
QString defaultDataFolder();

// The SQLite file the settings name.
QString sqliteFilePath(const ConnectionSettings& settings);

} // namespace qm
