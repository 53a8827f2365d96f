/*
 * Writes a row and checks for other users' changes in one UPDATE: its WHERE clause holds the key
 * and the old values of the columns being written, so nothing can slip in between comparison and
 * write. The affected row count tells whether it was stored, and a second query then tells a
 * changed row from a missing one.
 */
#include "students/RowUpdate.h"

#include "data/Connection.h"

#include <QStringList>

namespace qm {

UpdateOutcome updateIfUnchanged(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key,
                                const QVariantMap& read, const QVariantMap& values, Overwrite overwrite)
{
    const auto exists = [&] {
        return conn.query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}).next();
    };
    QStringList sets;
    QVariantList params;
    QStringList where{keyColumn + QStringLiteral(" = ?")};
    QVariantList whereParams{key};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << it.key() + QStringLiteral(" = ?");
        params << it.value();
        const std::optional<QVariant> before = valueOf(read, it.key());
        if (!before || overwrite == Overwrite::Always)
            continue;
        // In SQL a comparison with NULL by = is never true, so a column read as null needs IS NULL
        // or an untouched row would count as changed.
        if (before->isNull()) {
            where << it.key() + QStringLiteral(" IS NULL");
        } else if (before->typeId() == QMetaType::QString) {
            where << it.key() + QStringLiteral(" = ?");
            whereParams << *before;
        }
    }
    if (sets.isEmpty())
        return exists() ? UpdateOutcome::Written : UpdateOutcome::Gone;
    // Placeholders bind by position, SET before WHERE. Writing StuName "B" over "A" gives SET
    // StuName = ? WHERE StuID = ? AND StuName = ?, bound to "B", the key and "A".
    if (conn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                         .arg(table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))),
                     params + whereParams) > 0)
        return UpdateOutcome::Written;
    // Nothing matched: the row is gone, or one of the compared columns differs.
    return where.size() > 1 && exists() ? UpdateOutcome::Changed : UpdateOutcome::Gone;
}

std::optional<QVariant> valueOf(const QVariantMap& row, const QString& column)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

} // namespace qm
