/*
 * Turns column names and value maps into single-row SQL with one placeholder for each value.
 * Everything rests on order: a QVariantMap is walked by ascending key, so names, placeholders and
 * bound values line up without further bookkeeping. Reading by key is the one-column case of
 * reading by match, and both end in rowOf, which takes values by position.
 */
#include "data/RowStatements.h"

#include "data/Connection.h"

#include <QSqlQuery>

namespace qm {

namespace {

const QString kComma = QStringLiteral(", ");

// "a = ?" for each key of `values`, joined by `joint`; the values go to `params` in
// the same order.
QString assignments(const QVariantMap& values, const QString& joint, QVariantList& params)
{
    // With {A: 1, B: 2} and ", " this gives "A = ?, B = ?" and appends 1, 2 to `params`. What
    // `params` already holds stays in front, so placeholders must be bound in the order they are
    // built.
    QStringList terms;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        terms << it.key() + QStringLiteral(" = ?");
        params << it.value();
    }
    return terms.join(joint);
}

} // namespace

QVariantMap rowOf(const QSqlQuery& q, const QStringList& columns)
{
    QVariantMap row;
    for (int i = 0; i < columns.size(); ++i) {
        // Read by position: the SELECT list must follow the order of `columns`, as readRowWhere
        // builds it.
        const QVariant value = q.value(i);
        // A null comes typed from the driver, differently on each backend.
        row.insert(columns.at(i), value.isNull() ? QVariant() : value);
    }
    return row;
}

std::optional<QVariantMap> readRow(Connection& conn, const QString& table, const QString& keyColumn,
                                   const QVariant& key, const QStringList& columns)
{
    return readRowWhere(conn, table, {{keyColumn, key}}, columns);
}

std::optional<QVariantMap> readRowWhere(Connection& conn, const QString& table, const QVariantMap& match,
                                        const QStringList& columns)
{
    QVariantList params;
    const QString condition = assignments(match, QStringLiteral(" AND "), params);
    QSqlQuery q =
        conn.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(kComma), table, condition), params);
    if (!q.next())
        return std::nullopt;
    return rowOf(q, columns);
}

void insertRow(Connection& conn, const QString& table, const QVariantMap& values)
{
    // keys() and values() of a map run in the same order, so the nth name gets the nth value. Two
    // columns give "(A, B) VALUES (?, ?)".
    conn.execute(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, values.keys().join(kComma), QStringList(values.size(), QStringLiteral("?")).join(kComma)),
        values.values());
}

bool updateRow(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key,
               const QVariantMap& values)
{
    // An empty SET list is not valid SQL, so the row is only looked up.
    if (values.isEmpty())
        return conn.query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}).next();
    QVariantList params;
    const QString sets = assignments(values, kComma, params);
    // The key goes last because the WHERE placeholder follows those of SET.
    params << key;
    return conn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets, keyColumn), params) > 0;
}

} // namespace qm
