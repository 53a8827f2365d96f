#pragma once

class QSqlDatabase;

namespace qm {

// Name of the Chinese (pinyin) collation registered on every SQLite connection.
// The schema never names it, so a database file still opens in the sqlite3 shell;
// only the ordering queries use it, through Connection::orderByText.
inline constexpr const char* kSqliteTextOrder = "zh";

// Registers the ICU "zh" collation on an open SQLite connection.
void registerSqliteTextOrder(const QSqlDatabase& db);

} // namespace qm
