#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qm {

// `values` under the names of `columns`: each key is taken as the column of the same
// name without regard to letter case (PostgreSQL names a result set's columns in
// lower case, and a window may hand such names on). A key that names none of
// `columns` raises qm::Error(UnknownField) naming `table` and the key, so that no
// value is silently dropped or written to a column the caller does not allow.
QVariantMap knownValues(const QString& table, const QVariantMap& values, const QStringList& columns);

} // namespace qm
