/*
 * Asks the database about rows on behalf of a store and turns a missing one into
 * Error(RowNotFound). The search for a taken value narrows the rows in SQL and decides in C++ with
 * foldCase. The row checks differ in what they leave the caller: an open recordset, nothing at
 * all, or a share lock on the row.
 */
#include "data/RowChecks.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "data/TextOrder.h"

namespace qm {

bool takenElsewhere(Connection& conn, const QString& table, const QString& column, const QString& value,
                    const QString& keyColumn, const QVariant& ownKey, const QString& scopeColumn,
                    const QVariant& scopeValue)
{
    // This condition only picks candidates. It must let through every row foldCase would call
    // equal, since a row it leaves out is never compared below.
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                      .arg(keyColumn, column, table, conn.caseInsensitiveMatch(column));
    QVariantList params{value};
    if (!scopeColumn.isEmpty()) {
        sql += QStringLiteral(" AND %1 = ?").arg(scopeColumn);
        params << scopeValue;
    }
    QSqlQuery q = conn.query(sql, params);
    const QString folded = foldCase(value);
    while (q.next()) {
        // Keys are compared as text, so 7 held as a number and "7" held as a string mean the same
        // row.
        if (!ownKey.isNull() && q.value(0).toString() == ownKey.toString())
            continue;
        if (foldCase(q.value(1).toString()) == folded)
            return true;
    }
    return false;
}

void openRowOrFail(Connection& conn, Recordset& rs, const QString& table, const QString& keyColumn, const QVariant& key,
                   LockMode mode)
{
    rs.open(conn, QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}, mode);
    if (rs.recordCount() == 0) {
        // Closed before the throw, so the caller's recordset is not left open on an empty result.
        rs.close();
        throw Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 is gone").arg(table, key.toString()));
    }
}

void requireRow(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key)
{
    if (sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}) ==
        0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 is gone").arg(table, key.toString()));
}

void lockParentOrFail(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key)
{
    if (!conn.lockRow(table, keyColumn, key, Connection::RowLock::Share))
        throw Error(ErrorCode::RowNotFound, QStringLiteral("parent %1 %2 is gone").arg(table, key.toString()));
}

} // namespace qm
