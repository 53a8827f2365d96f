#pragma once

#include <QString>
#include <optional>

namespace qm {

// The five connection settings. Provider is "SQLite" (the default, an embedded
// file) or "PostgreSQL". For SQLite, Data Source "." is the user's data folder and
// Initial Catalog names the file (Quillmere -> Quillmere.db); for PostgreSQL, Data
// Source is host[:port], Initial Catalog the database and User ID the role.
struct ConnectionSettings
{
    QString provider = QStringLiteral("SQLite");
    QString dataSource = QStringLiteral(".");
    QString initialCatalog = QStringLiteral("Quillmere");
    QString userId = QStringLiteral("sa");
    std::optional<QString> password;

    // False when the settings file exists but cannot be read; opening then fails.
    bool readable = true;
    // The file the settings came from (empty when only defaults were used).
    QString sourceFile;
};

// The settings file: QUILLMERE_CONFIG when set, otherwise quillmere.ini in the
// user's config folder.
QString settingsFilePath();

// Reads the settings file (group [Database]) and applies the environment
// overrides QUILLMERE_PROVIDER, QUILLMERE_DATA_SOURCE, QUILLMERE_INITIAL_CATALOG,
// QUILLMERE_USER_ID and QUILLMERE_PASSWORD.
ConnectionSettings loadSettings();

// "Provider=…; Data Source=…; Initial Catalog=…; User ID=…" and, only when a
// password is set, "; Password=…". Holds the password: never log or show it.
QString connectionString(const ConnectionSettings& settings);

// The same string with the password replaced by "***", for the log.
QString redactedConnectionString(const ConnectionSettings& settings);

// The folder that Data Source "." stands for.
QString defaultDataFolder();

// The SQLite file the settings name.
QString sqliteFilePath(const ConnectionSettings& settings);

} // namespace qm
