#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <variant>

namespace qm {

class Connection;

// The outcome of a write refused because another user changed the row since the
// editor showed it; the caller asks whether to write all the same.
struct Changed
{
};

// Whether a write waits for the user's word on another user's change (IfUnchanged:
// it hands back Changed and writes nothing) or writes over it (Always: the user said
// yes).
enum class Overwrite
{
    IfUnchanged,
    Always,
};

// What a store write hands back when it can meet another user's change: `Stored`, or
// Changed and nothing written.
template <class Stored> using UnlessChanged = std::variant<Stored, Changed>;

// The row of `table` whose `keyColumn` is `key`, compared with `shown` (the row as an
// editor showed it, under the names the store reads it by).
enum class RowSince
{
    Gone,    // no such row
    Same,    // every column `shown` holds has the same value
    Changed, // another user changed one of them
};

// Inside a transaction: locks the row for update (so that nobody changes it before
// the caller writes) and compares the columns `shown` holds with the stored ones.
// Table and column names come from the program, never from input.
RowSince rowSince(Connection& conn, const QString& table, const QString& keyColumn, const QVariant& key,
                  const QVariantMap& shown);

} // namespace qm
