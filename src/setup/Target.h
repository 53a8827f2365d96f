#pragma once

#include "data/Settings.h"

#include <QString>
#include <QStringList>

namespace qm {
class Connection;
}

namespace qm::setup {

bool isSqlite(const ConnectionSettings& settings);
bool isPostgres(const ConnectionSettings& settings);

// Where the settings point, for messages: the SQLite file, or the PostgreSQL
// database, server and role. Never the password.
QString describeTarget(const ConnectionSettings& settings);

// Where the detail of a failure can be read: "（详细信息见日志 …）".
QString logHint();

// Raises Failure with `exitCode` when the settings file cannot be used (unreadable,
// not settings, an unknown key) or the provider is neither SQLite nor PostgreSQL.
void requireUsableSettings(const ConnectionSettings& settings, int exitCode);

enum class Readiness
{
    Prepared,   // all nine tables
    Missing,    // no SQLite file
    Empty,      // none of the nine tables
    Incomplete, // some of them
};

// Opens the connection read-only and says how far the database is prepared;
// `missing` receives the absent tables. Raises qm::Error when the database cannot be
// reached. Never creates or changes a database: a command that goes on to write
// reopens the connection after its checks.
Readiness openAndCheck(Connection& conn, QStringList& missing);

// openAndCheck() for a command that needs a prepared database: raises Failure
// (ExitFailed), naming `target`, when the database is not prepared or lacks tables.
void openPrepared(Connection& conn, const QString& target);

} // namespace qm::setup
