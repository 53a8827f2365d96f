#pragma once

// Reading a query's rows on SQLite straight from the library on the driver's own
// connection (the same session: its transaction, collations and busy timeout),
// value by value in the library's own types, so that a result set copies them
// into its typed columns without a variant made and dropped for every cell.

#include "data/RowSink.h"

#include <QString>
#include <QVariantList>

namespace qm {
class Connection;
}

namespace qm::sqlite {

// Runs the query with its values bound as the driver binds them (a null value or
// a null text as NULL) and hands every row to `sink`. A failure is raised through
// conn.raise().
void select(Connection& conn, const QString& sql, const QVariantList& params, RowSink& sink);

} // namespace qm::sqlite
