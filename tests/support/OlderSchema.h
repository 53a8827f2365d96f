#pragma once

// Databases of an older schema version, made from one of the current version, for
// the tests of the upgrade and of what reads such databases (a restore of their
// backups); and rows compared by their columns' names, so that two databases whose
// columns stand in different orders compare alike.

#include "data/Connection.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace qmtest {

// Puts a database of the current version (as init made it) back to version 1, rows
// and all: on SQLite the archives' document (Doc) stands before its name again, as
// version 1 had it; the recorded version becomes 1.
void makeSchemaVersionOne(const qm::ConnectionSettings& settings);

// The table's columns in their order in the table.
QStringList columnsOf(const qm::ConnectionSettings& settings, const QString& table);

// Every row of the table in key order, each value under its column's name in lower
// case (a null as an invalid QVariant).
QList<QVariantMap> rowsByName(const qm::ConnectionSettings& settings, const QString& table);

} // namespace qmtest
