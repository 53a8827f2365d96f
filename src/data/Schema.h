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

// Creates the tables and indexes of the current schema version for the connection's
// backend and records the version, in one transaction: the caller's when one is open
// (it then commits or rolls back), otherwise its own.
void createSchema(Connection& conn);

// The schema version this program creates and works on. Version 0 is the nine tables
// alone; version 1 adds SchemaVersion (the version, one row) and ChangeLog; version 2
// makes the archives' document (Doc) the last column of its row on SQLite.
inline constexpr int kSchemaVersion = 2;

// The tables beyond the nine that hold records (the change log), in the order they are
// created. SchemaVersion is not among them: createSchema and upgradeSchema write it.
QStringList extraTableNames();
// tableNames() followed by extraTableNames().
QStringList allTableNames();

// The version recorded in the database: 0 when it has no SchemaVersion table (a
// database made before versions were recorded). Raises qm::Error when the table holds
// no single version.
int schemaVersion(Connection& conn);

// Brings a database of an older version to kSchemaVersion, step by step, in one
// transaction of its own, and answers the version it had before (read inside that
// transaction). A database of the current version or a newer one is left alone: the
// answer then is kSchemaVersion or more. Any failure leaves the database as it was.
int upgradeSchema(Connection& conn);

} // namespace qm
