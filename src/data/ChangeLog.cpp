/*
 * Writes the change log: values of a row before and after a change become compact JSON, and each
 * entry becomes one ChangeLog row stamped with the database's clock. The log functions build a
 * LogEntry, which writeLog serialises and insertEntries binds into multi-row INSERTs. Callers that
 * already hold JSON text use writeLogJson, whose list form copies the rows in bulk when the
 * backend is not SQLite, while logInsertSelect only returns a statement for the caller to run.
 * Entries are accepted only inside a transaction, so they commit or roll back with the change they
 * describe. lockedRow, pickColumns and the summaries prepare the values to be logged.
 */
#include "data/ChangeLog.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/PgDirect.h"
#include "data/RowStatements.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace qm {

namespace {

// Entries per INSERT: 6 bound values each stays far below every backend's limit.
constexpr int kEntriesPerStatement = 100;

QJsonValue jsonOf(const QVariant& value)
{
    // Tested before the type, because a typed null would otherwise be converted to 0, false or
    // empty text.
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no infinity or NaN: those go as their text.
        if (std::isfinite(d))
            return d;
        return value.toString();
    }
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    // Keeps the milliseconds, as in 2024-03-05T08:30:00.250; a plain date gives 2024-03-05.
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QByteArray:
        // A binary value never goes into the log as its bytes (binarySummary does); a
        // caller's slip leaves its size only.
        return QStringLiteral("(%1 bytes)").arg(value.toByteArray().size());
    default:
        return value.toString();
    }
}

// Both null, or the same value; a number read as another type is settled by its text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    // Null equals only null, so going from null to 0 or to empty text counts as a change.
    if (aNull || bNull)
        return aNull == bNull;
    // The text comparison lets the number 5 and the text "5" pass as equal, so a mere difference
    // of type is not logged.
    return a == b || a.toString() == b.toString();
}

// The value of `column` in `row`, whatever the letter case of its name.
std::optional<QVariant> valueIn(const QVariantMap& row, const QString& column)
{
    // The exact name wins; only when it is missing are the keys scanned without regard to case,
    // the first match in key order being taken.
    if (const auto it = row.constFind(column); it != row.cend())
        return it.value();
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    // No such column, which differs from a column that is there and holds null.
    return std::nullopt;
}

// The database's clock in UTC with milliseconds, as ChangeLog.ChangedAt holds it.
QString nowExpression(const Connection& conn)
{
    if (conn.backend() == Backend::SQLite)
        return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')");
    // clock_timestamp() moves on during a transaction, whereas now() would give every entry the
    // transaction's start.
    return QStringLiteral("to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')");
}

// This column order is repeated by the placeholders, by the binding in insertEntries and by the
// values of logInsertSelect; change them together.
const QString kInsertInto = QStringLiteral("INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action, "
                                           "BeforeValues, AfterValues) ");

// For two entries the result ends in two groups of six placeholders. The time is an SQL expression
// within each group, so it takes no bound value.
QString insertStatement(const Connection& conn, qsizetype entries)
{
    const QString one = QStringLiteral("(%1, ?, ?, ?, ?, ?, ?)").arg(nowExpression(conn));
    return kInsertInto + QStringLiteral("VALUES ") + QStringList(entries, one).join(QStringLiteral(", "));
}

// Text bound as text, never as null: an empty user number or row identifier is empty text.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// An empty map is stored as SQL NULL, not as {}. A map whose values are null still gives JSON,
// such as {"Name":null}.
QVariant jsonOrNull(const QVariantMap& values)
{
    return values.isEmpty() ? QVariant() : QVariant(valuesJson(values));
}

QVariant jsonOrNull(const QString& json)
{
    return json.isEmpty() ? QVariant() : QVariant(json);
}

// An entry ready to bind, its values already JSON text or null. The table and row identifier are
// references, so it must not outlive the strings it was built from.
struct BoundEntry
{
    const QString& table;
    const QString& rowId;
    ChangeAction action;
    QVariant before;
    QVariant after;
};

// Inserts the entries in batches, with `bound` turning each into a BoundEntry just before it is
// bound. 250 entries run as 100, 100 and 50: the first two share one prepared statement, the last
// gets its own.
template <typename Entries, typename Bind> void insertEntries(Connection& conn, const Entries& entries, Bind bound)
{
    // Nothing to write is no error, even outside a transaction.
    if (entries.isEmpty())
        return;
    if (!conn.inTransaction())
        throw Error(ErrorCode::Unexpected, QStringLiteral("a change log entry outside a transaction"));
    // Declared outside the loop so that its preparation lasts from one full batch to the next.
    QSqlQuery full(conn.database());
    bool fullPrepared = false;
    for (qsizetype done = 0; done < entries.size();) {
        const qsizetype n = std::min<qsizetype>(kEntriesPerStatement, entries.size() - done);
        QSqlQuery partial(conn.database());
        QSqlQuery& q = n == kEntriesPerStatement ? full : partial;
        // A short batch can only be the last one, and its number of placeholders differs, so it is
        // prepared separately.
        if (n != kEntriesPerStatement || !fullPrepared) {
            if (!q.prepare(insertStatement(conn, n)))
                conn.raise(q.lastError(), QStringLiteral("prepare the change log"));
            fullPrepared = fullPrepared || n == kEntriesPerStatement;
        }
        // Positions run on through the whole statement: the first entry binds 0 to 5, the second 6
        // to 11.
        int p = 0;
        for (qsizetype i = done; i < done + n; ++i) {
            const BoundEntry e = bound(entries.at(i));
            q.bindValue(p++, notNull(conn.actingUser()));
            q.bindValue(p++, notNull(e.table));
            q.bindValue(p++, notNull(e.rowId));
            q.bindValue(p++, actionText(e.action));
            q.bindValue(p++, e.before);
            q.bindValue(p++, e.after);
        }
        if (!q.exec())
            conn.raise(q.lastError(), QStringLiteral("write the change log"));
        done += n;
    }
}

} // namespace

// These words are stored in the Action column, so changing one would set new rows apart from those
// already written.
QString actionText(ChangeAction action)
{
    switch (action) {
    case ChangeAction::Add:
        return QStringLiteral("add");
    case ChangeAction::Change:
        return QStringLiteral("change");
    case ChangeAction::Delete:
        return QStringLiteral("delete");
    case ChangeAction::Import:
        return QStringLiteral("import");
    case ChangeAction::Prune:
        return QStringLiteral("prune");
    }
    return {};
}

// An empty map gives empty text, which the QString form of jsonOrNull stores as NULL.
QString valuesJson(const QVariantMap& values)
{
    if (values.isEmpty())
        return {};
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), jsonOf(it.value()));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString jsonString(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

// One value as JSON text, converted by the same rules as in valuesJson.
QString jsonValue(const QVariant& value)
{
    const QJsonValue json = jsonOf(value);
    if (json.isString())
        return jsonString(json.toString());
    // A number, true, false or null, written as an object's value is.
    const QString one =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), json}}).toJson(QJsonDocument::Compact));
    // Cuts off the five characters {"v": and the closing brace. For 12 the document {"v":12} has 8
    // characters, so 2 are taken from position 5.
    return one.mid(5, one.size() - 6);
}

// Keeps only the columns that differ. Before {Name: "A", Age: "5"} and after {name: "B", age: 5}
// give {name: "A"} and {name: "B"}. Columns found only in `before` are ignored.
std::optional<LogEntry> changeEntry(const QString& table, const QString& rowId, const QVariantMap& before,
                                    const QVariantMap& after)
{
    LogEntry entry{table, rowId, ChangeAction::Change, {}, {}};
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // A column missing from `before` counts as null, so a new non-null value for it is logged
        // as a change.
        const QVariant old = valueIn(before, it.key()).value_or(QVariant());
        if (sameValue(old, it.value()))
            continue;
        // Stored under the spelling used in `after`, so both sides of the entry have the same
        // keys.
        entry.before.insert(it.key(), old);
        entry.after.insert(it.key(), it.value());
    }
    if (entry.after.isEmpty())
        return std::nullopt;
    return entry;
}

void writeLog(Connection& conn, const QList<LogEntry>& entries)
{
    insertEntries(conn, entries, [](const LogEntry& e) {
        return BoundEntry{e.table, e.rowId, e.action, jsonOrNull(e.before), jsonOrNull(e.after)};
    });
}

// A single entry goes through the INSERT on either backend; the references in `one` hold because
// the arguments outlive the call.
void writeLogJson(Connection& conn, const QString& table, const QString& rowId, ChangeAction action,
                  const QString& beforeJson, const QString& afterJson)
{
    const QList<BoundEntry> one{BoundEntry{table, rowId, action, jsonOrNull(beforeJson), jsonOrNull(afterJson)}};
    insertEntries(conn, one, [](const BoundEntry& e) { return e; });
}

// Builds an INSERT that logs one row for each row `from` yields, all with the same row identifier.
// `beforeJson`, `afterJson` and `from` are spliced in as SQL, so they must be expressions and a
// clause with its own FROM, not values. Placeholders inside them come after the four values
// returned here.
LogInsert logInsertSelect(const Connection& conn, const QString& table, const QString& rowId, ChangeAction action,
                          const QString& beforeJson, const QString& afterJson, const QString& from)
{
    if (!conn.inTransaction())
        throw Error(ErrorCode::Unexpected, QStringLiteral("a change log entry outside a transaction"));
    return {
        kInsertInto +
            QStringLiteral("SELECT %1, ?, ?, ?, ?, %2, %3 %4").arg(nowExpression(conn), beforeJson, afterJson, from),
        {notNull(conn.actingUser()), notNull(table), notNull(rowId), actionText(action)}};
}

void writeLogJson(Connection& conn, const QString& table, ChangeAction action, const QList<JsonEntry>& entries)
{
    if (entries.isEmpty())
        return;
    // Checked here too, since the copy below does not pass through insertEntries.
    if (!conn.inTransaction())
        throw Error(ErrorCode::Unexpected, QStringLiteral("a change log entry outside a transaction"));
    if (conn.backend() == Backend::SQLite) {
        insertEntries(conn, entries, [&](const JsonEntry& e) {
            return BoundEntry{table, e.rowId, action, jsonOrNull(e.beforeJson), jsonOrNull(e.afterJson)};
        });
        return;
    }
    // The clock is read, and its query done with, before the copy takes the connection.
    const QString changedAt = [&] {
        QSqlQuery now = conn.query(QStringLiteral("SELECT ") + nowExpression(conn));
        if (!now.next())
            conn.raise(now.lastError(), QStringLiteral("read the clock for the change log"));
        return now.value(0).toString();
    }();
    const QString user = notNull(conn.actingUser());
    const QString actionName = actionText(action);
    // The values of each row below must be added in exactly this column order. The copy takes
    // data, not expressions, so the time was read beforehand and is the same for all its entries.
    pg::CopyIn copy(conn, QStringLiteral("ChangeLog"),
                    {QStringLiteral("ChangedAt"), QStringLiteral("UserNo"), QStringLiteral("TableName"),
                     QStringLiteral("RowID"), QStringLiteral("Action"), QStringLiteral("BeforeValues"),
                     QStringLiteral("AfterValues")});
    for (const JsonEntry& e : entries) {
        copy.add(changedAt);
        copy.add(user);
        copy.add(table);
        copy.add(e.rowId);
        copy.add(actionName);
        // Before, then after; empty JSON becomes NULL, as it does in the INSERT path.
        for (const QString& json : {e.beforeJson, e.afterJson}) {
            if (json.isEmpty())
                copy.addNull();
            else
                copy.add(json);
        }
        copy.endRow();
    }
    copy.finish();
}

void writeLog(Connection& conn, const LogEntry& entry)
{
    writeLog(conn, QList<LogEntry>{entry});
}

void logAdded(Connection& conn, const QString& table, const QString& rowId, const QVariantMap& after)
{
    writeLog(conn, LogEntry{table, rowId, ChangeAction::Add, {}, after});
}

// Writes nothing when no column of `after` differs from `before`.
void logChanged(Connection& conn, const QString& table, const QString& rowId, const QVariantMap& before,
                const QVariantMap& after)
{
    if (const std::optional<LogEntry> entry = changeEntry(table, rowId, before, after))
        writeLog(conn, *entry);
}

void logDeleted(Connection& conn, const QString& table, const QString& rowId, const QVariantMap& before)
{
    writeLog(conn, LogEntry{table, rowId, ChangeAction::Delete, before, {}});
}

// The result uses the names as spelled in `columns`. A column the row lacks is left out, while one
// holding null is kept.
QVariantMap pickColumns(const QVariantMap& row, const QStringList& columns)
{
    QVariantMap out;
    for (const QString& column : columns)
        if (const std::optional<QVariant> value = valueIn(row, column))
            out.insert(column, *value);
    return out;
}

// The lock is taken before the read, so the values returned cannot be changed by another
// transaction before this one ends.
std::optional<QVariantMap> lockedRow(Connection& conn, const QString& table, const QString& keyColumn,
                                     const QVariant& key, const QStringList& columns)
{
    if (!conn.lockRow(table, keyColumn, key, Connection::RowLock::Update))
        return std::nullopt;
    // The row exists but no values were asked for: an empty map, distinct from the nullopt of a
    // missing row.
    if (columns.isEmpty())
        return QVariantMap();
    return readRow(conn, table, keyColumn, key, columns);
}

// Stands in for the bytes in the log: for Photo the keys are PhotoSize and PhotoSha256, the digest
// as 64 hex digits. Empty content gives both keys with null.
QVariantMap binarySummary(const QString& column, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {{column + QStringLiteral("Size"), QVariant()}, {column + QStringLiteral("Sha256"), QVariant()}};
    return {{column + QStringLiteral("Size"), qint64(bytes.size())},
            {column + QStringLiteral("Sha256"),
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}};
}

// The same summary for bytes not held in memory, such as a StoredBytes from FileToCell. `sha256`
// is the raw digest, because the hex is made here; keys and form must match binarySummary for the
// two to compare equal.
QVariantMap digestSummary(const QString& column, qint64 size, const QByteArray& sha256)
{
    if (size == 0)
        return binarySummary(column, {});
    return {{column + QStringLiteral("Size"), size},
            {column + QStringLiteral("Sha256"), QString::fromLatin1(sha256.toHex())}};
}

} // namespace qm
