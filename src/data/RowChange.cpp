#include "data/RowChange.h"

#include "data/Connection.h"
#include "data/RowStatements.h"

#include <optional>

namespace qm {

namespace {

// Both null, or the same value; read twice by the same statements, a value keeps its
// type, and its text settles a number read as another type.
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

} // namespace

RowSince rowSince(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key,
                  const QVariantMap& shown)
{
    if (!conn.lockRow(table, keyColumn, key, Connection::RowLock::Update))
        return RowSince::Gone;
    if (shown.isEmpty())
        return RowSince::Same;
    const std::optional<QVariantMap> now = readRow(conn, table, keyColumn, key, shown.keys());
    if (!now)
        return RowSince::Gone;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (!sameValue(it.value(), now->value(it.key())))
            return RowSince::Changed;
    return RowSince::Same;
}

} // namespace qm
