/*
 * Looks up each key among the allowed columns and rebuilds the map under their spelling, so
 * "stuid" becomes "StuID" where the list has it; the first unknown key throws, leaving no partial
 * result.
 */
#include "data/RowValues.h"

#include "data/Error.h"

#include <algorithm>

namespace qm {

QVariantMap knownValues(const QString& table, const QVariantMap& values, const QStringList& columns)
{
    QVariantMap known;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto column = std::find_if(columns.cbegin(), columns.cend(), [&](const QString& c) {
            return c.compare(it.key(), Qt::CaseInsensitive) == 0;
        });
        if (column == columns.cend())
            throw Error(ErrorCode::UnknownField, QStringLiteral("%1 has no column %2 to write").arg(table, it.key()));
        known.insert(*column, it.value());
    }
    return known;
}

} // namespace qm
