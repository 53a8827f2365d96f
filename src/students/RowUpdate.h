#pragma once

#include "data/RowChange.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace qm {

class Connection;

// What updateIfUnchanged() did.
enum class UpdateOutcome
{
    Written,
    Gone,    // no row has the key: nothing written
    Changed, // another user changed a written column since it was read: nothing written
};

// Writes `values` (column names from the program, never from input) into the row of
// `table` whose `keyColumn` is `key`. Unless `overwrite` is Always, only provided
// every written column still holds what `read` (the row as the caller read it) has
// for it: null, or the same text as the column compares text (a change in letter
// case alone is no change where the column ignores case). A column that `read`
// lacks, or holds as a value other than text, is not compared.
UpdateOutcome updateIfUnchanged(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key,
                                const QVariantMap& read, const QVariantMap& values,
                                Overwrite overwrite = Overwrite::IfUnchanged);

// The value of `column` in a row handed over by a window, whatever the letter case
// of its name (PostgreSQL names the columns of a result set in lower case).
std::optional<QVariant> valueOf(const QVariantMap& row, const QString& column);

} // namespace qm
