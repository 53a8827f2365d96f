#pragma once

#include <QString>
#include <QVariant>

namespace qm {

class Connection;
class Recordset;
enum class LockMode;

// The checks every store makes before it writes: whether a value is taken, whether
// a row is still there, and a lock on the parent a row is stored beneath. Table and
// column names come from the program, never from input; every value is bound.

// Whether another row of `table` than the one whose `keyColumn` is `ownKey` holds
// `value` in `column`, without regard to letter case (full Unicode folding, the
// same on every backend). A null `ownKey` (adding) excludes nothing; `scopeColumn`,
// when given, limits the search to rows whose scopeColumn equals `scopeValue`.
// Raises qm::Error.
bool takenElsewhere(Connection& conn, const QString& table, const QString& column, const QString& value,
                    const QString& keyColumn, const QVariant& ownKey, const QString& scopeColumn = {},
                    const QVariant& scopeValue = {});

// Opens `rs` on the row of `table` whose `keyColumn` is `key` (all columns), or
// raises qm::Error(RowNotFound) when another user has deleted it.
void openRowOrFail(Connection& conn, Recordset& rs, const QString& table, const QString& keyColumn, const QVariant& key,
                   LockMode mode);
// Raises qm::Error(RowNotFound) when the row no longer exists.
void requireRow(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key);

// Inside a transaction that stores a row beneath a parent row (a student in a
// class, a family member or a record for a student): locks the parent so that it
// cannot be deleted until the transaction ends, or raises qm::Error(RowNotFound)
// when it is gone already. Nothing is then stored as an orphan.
void lockParentOrFail(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key);

} // namespace qm
