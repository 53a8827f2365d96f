#pragma once

#include <QByteArray>
#include <QString>

class QSqlDatabase;

namespace qm {

// Name of the Chinese (pinyin) collation registered on every SQLite connection.
// The schema never names it, so a database file still opens in the sqlite3 shell;
// only the ordering queries use it, through Connection::orderByText.
inline constexpr const char* kSqliteTextOrder = "zh";

// Name of the SQL function qm_fold(text) registered on every SQLite connection: the
// text with Unicode simple case folding, the same folding as foldCase().
inline constexpr const char* kSqliteFoldFunction = "qm_fold";

// Registers the ICU "zh" collation and the qm_fold function on an open SQLite connection.
void registerSqliteTextOrder(const QSqlDatabase& db);

// A text with full Unicode simple case folding: two texts that differ only in letter
// case (Ä01 and ä01, Σ and ς) fold to the same text. Duplicate checks compare these,
// so both backends refuse the same numbers and names.
QString foldCase(const QString& text);

// The ICU "zh" sort key of a text: two keys compare (as bytes) as the database's
// text order compares the texts (pinyin for Chinese). For sorting many rows at once.
QByteArray textSortKey(const QString& text);

} // namespace qm
