#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace qm {

class Connection;

// Writes `values` (column names from the program, never from input) into the row of
// `table` whose `keyColumn` is `key`, provided every written column still holds what
// `read` (the row as the caller read it) has for it: null, or the same text as the
// column compares text. A column that `read` lacks, or holds as a value other than
// text, is not compared. False when no row matched: the row is gone, or another user
// changed one of those columns since it was read; nothing is written then.
bool updateIfUnchanged(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key,
                       const QVariantMap& read, const QVariantMap& values);

// The value of `column` in a row handed over by a window, whatever the letter case
// of its name (PostgreSQL names the columns of a result set in lower case).
std::optional<QVariant> valueOf(const QVariantMap& row, const QString& column);

} // namespace qm
