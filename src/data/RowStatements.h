#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QSqlQuery;

namespace qm {

class Connection;

// The statements a store makes on one row: read it, insert it, update it, each
// built from the column names it is given. Table and column names come from the
// program, never from input; every value is bound. A row goes as a QVariantMap under
// the names the caller gave (not as the backend spells them: PostgreSQL hands back
// names in lower case), a null value as QVariant(). Failures raise qm::Error.

// The current row of `q`: its first columns.size() values under the names of
// `columns`, in that order.
QVariantMap rowOf(const QSqlQuery& q, const QStringList& columns);

// `columns` of the row of `table` whose `keyColumn` is `key`; none when there is no
// such row.
std::optional<QVariantMap> readRow(Connection& conn, const QString& table, const QString& keyColumn,
                                   const QVariant& key, const QStringList& columns);
// The same for the row whose columns equal every value of `match` (one at least; a null in
// `match` matches no row); the first such row when there are several.
std::optional<QVariantMap> readRowWhere(Connection& conn, const QString& table, const QVariantMap& match,
                                        const QStringList& columns);

// Inserts a row of `table` holding `values` (one column at least); a column it
// leaves out gets the table's default.
void insertRow(Connection& conn, const QString& table, const QVariantMap& values);

// Writes `values` into the row of `table` whose `keyColumn` is `key` (`values` may
// change the key column itself). False when there is no such row: nothing is
// written then. With no values nothing is written and the answer is whether the row
// is there.
bool updateRow(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key,
               const QVariantMap& values);

} // namespace qm
