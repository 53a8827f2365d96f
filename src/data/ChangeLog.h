#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace qm {

class Connection;

// The change log: one entry per added, changed or deleted row, written by the store
// that makes the change, inside the change's transaction, so that an entry exists
// exactly when its change was committed. An entry holds the database's time in UTC
// with milliseconds, the connection's acting user, the table, the row's identifier,
// the action, and the changed columns' values before and after as JSON objects.

enum class ChangeAction
{
    Add,
    Change,
    Delete,
    Import, // one entry for a whole import, beside one Add per imported row
    Prune,  // old entries removed from the log itself
};

// The action as the log stores it: "add", "change", "delete", "import", "prune".
QString actionText(ChangeAction action);

struct LogEntry
{
    QString table;
    QString rowId;
    ChangeAction action = ChangeAction::Change;
    QVariantMap before; // columns and values; empty for an added row
    QVariantMap after;  // empty for a deleted row
};

// `values` as a compact JSON object; a null value is JSON null, text stays text (any
// character, escaped as JSON requires), a number stays a number. Empty text for no values.
QString valuesJson(const QVariantMap& values);

// `text` as a JSON string, quoted and escaped as valuesJson writes it.
QString jsonString(QStringView text);
// One value as a JSON value, as valuesJson writes it in an object.
QString jsonValue(const QVariant& value);

// The change from `before` to `after` (the row's values under the same column names):
// the columns of `after` whose value differs, each with its value before. None when no
// column differs: nothing changed, and nothing is logged.
std::optional<LogEntry> changeEntry(const QString& table, const QString& rowId, const QVariantMap& before,
                                    const QVariantMap& after);

// Writes the entries in order as the connection's acting user. Raises qm::Error
// (Unexpected) outside a transaction: an entry is never written apart from its change.
void writeLog(Connection& conn, const QList<LogEntry>& entries);
void writeLog(Connection& conn, const LogEntry& entry);
// One entry whose values are JSON objects already written (valuesJson's form; empty
// text for no values): a change of many rows builds its text without a map per row.
void writeLogJson(Connection& conn, const QString& table, const QString& rowId, ChangeAction action,
                  const QString& beforeJson, const QString& afterJson);
// Many entries of one table and action in that form, each with its row identifier:
// on PostgreSQL one COPY (see pg::CopyIn), every entry stamped with the database's
// clock as the copy begins; on SQLite as the statements above write them.
struct JsonEntry
{
    QString rowId;
    QString beforeJson;
    QString afterJson;
};
void writeLogJson(Connection& conn, const QString& table, ChangeAction action, const QList<JsonEntry>& entries);

// One entry written by a statement's own query, so that a change of many rows made in one
// statement logs itself there, its values never read back: an INSERT INTO ChangeLog ...
// SELECT whose values before and after are the SQL expressions `beforeJson` and
// `afterJson` (JSON objects as text, or null) over `from` (the rest of the SELECT, from
// FROM on; no row, no entry), as the connection's acting user. `values` are the bound
// values it needs first, in order: place it where those come in the larger statement
// (a part of PostgreSQL's WITH). Raises qm::Error (Unexpected) outside a transaction.
struct LogInsert
{
    QString sql;
    QVariantList values;
};
LogInsert logInsertSelect(const Connection& conn, const QString& table, const QString& rowId, ChangeAction action,
                          const QString& beforeJson, const QString& afterJson, const QString& from);

// The same for one row: added with `after`, changed from `before` to `after` (nothing
// when no value differs), deleted with `before`.
void logAdded(Connection& conn, const QString& table, const QString& rowId, const QVariantMap& after);
void logChanged(Connection& conn, const QString& table, const QString& rowId, const QVariantMap& before,
                const QVariantMap& after);
void logDeleted(Connection& conn, const QString& table, const QString& rowId, const QVariantMap& before);

// The values of `row` under `columns` (matched without regard to letter case, named as
// `columns` spells them); a column `row` lacks is left out.
QVariantMap pickColumns(const QVariantMap& row, const QStringList& columns);

// Inside a transaction: locks the row for update and reads `columns` of it, the values
// a change's entry starts from; none when there is no such row.
std::optional<QVariantMap> lockedRow(Connection& conn, const QString& table, const QString& keyColumn,
                                     const QVariant& key, const QStringList& columns);

// What the log holds of a binary value instead of its bytes: "<column>Size" (bytes) and
// "<column>Sha256" (hex), or both null for no value.
QVariantMap binarySummary(const QString& column, const QByteArray& bytes);
// The same for a value known by its size and raw SHA-256 digest (as a pieced copy
// reports it), without reading the bytes again; a size of 0 is no value.
QVariantMap digestSummary(const QString& column, qint64 size, const QByteArray& sha256);

} // namespace qm
