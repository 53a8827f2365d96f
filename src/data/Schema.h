#pragma once

#include <QString>
#include <QStringList>

namespace qm {

class Connection;

// The nine tables, in the order they are created.
QStringList tableNames();

// The key column of a table (matched without regard to case); empty when unknown.
QString keyColumnOf(const QString& table);

// True when the database already holds at least one of the nine tables.
bool hasAnyTable(Connection& conn);

// Which of the nine tables the database lacks, in the order of tableNames(); asked
// of the catalogue in one query.
QStringList missingTables(Connection& conn);

// Creates the tables and indexes for the connection's backend, in one transaction:
// the caller's when one is open (it then commits or rolls back), otherwise its own.
void createSchema(Connection& conn);

} // namespace qm
