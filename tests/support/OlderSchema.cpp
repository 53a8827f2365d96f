/*
 * Rebuilds a current database into the older layout and reads tables back in forms that can be
 * compared. Each function opens a connection of its own from the settings. The downgrade does its
 * work in one transaction, so the changed table and the recorded version are committed together.
 * The two readers take column names from the result set, so they need no list of columns.
 */
#include "support/OlderSchema.h"

#include "data/Schema.h"
#include "data/Transaction.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace qmtest {

void makeSchemaVersionOne(const qm::ConnectionSettings& settings)
{
    qm::Connection conn;
    conn.setSettings(settings);
    conn.openForSetup();
    qm::Transaction tx(conn);
    if (conn.backend() == qm::Backend::SQLite) {
        // The table as the nine tables' script of version 0 and 1 made it.
        conn.execute(QStringLiteral("CREATE TABLE Archives_v1 ("
                                    "ID VARCHAR(20) NOT NULL PRIMARY KEY, ClassID VARCHAR(20) NOT NULL, "
                                    "ArcNo TEXT COLLATE NOCASE NOT NULL, ArcName TEXT COLLATE NOCASE NOT NULL, "
                                    "Keyword TEXT COLLATE NOCASE, ArcDate VARCHAR(10), Content TEXT COLLATE NOCASE, "
                                    "Memo TEXT COLLATE NOCASE, Doc BLOB, DocName TEXT COLLATE NOCASE)"));
        // Both sides of the copy name their columns because the tables order them differently; a
        // bare SELECT * would match them by position and could put Doc into the wrong column.
        const QString columns =
            QStringLiteral("ID, ClassID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo, Doc, DocName");
        conn.execute(
            QStringLiteral("INSERT INTO Archives_v1 (%1) SELECT %1 FROM Archives ORDER BY rowid").arg(columns));
        // The old table must go before the rename can take its name. SQLite drops its indexes with
        // it, hence the two created again below.
        conn.execute(QStringLiteral("DROP TABLE Archives"));
        conn.execute(QStringLiteral("ALTER TABLE Archives_v1 RENAME TO Archives"));
        conn.execute(QStringLiteral("CREATE UNIQUE INDEX ux_archives_arcno ON Archives (ArcNo)"));
        conn.execute(QStringLiteral("CREATE INDEX ix_archives_class ON Archives (ClassID)"));
    }
    conn.execute(QStringLiteral("UPDATE SchemaVersion SET Version = 1"));
    tx.commit();
}

QStringList columnsOf(const qm::ConnectionSettings& settings, const QString& table)
{
    qm::Connection conn;
    conn.setSettings(settings);
    conn.openForSetup();
    // The condition is false for every row, so no data is fetched, but the result still describes
    // its columns.
    QSqlQuery q = conn.query(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table));
    QStringList columns;
    for (int i = 0; i < q.record().count(); ++i)
        columns << q.record().fieldName(i);
    return columns;
}

QList<QVariantMap> rowsByName(const qm::ConnectionSettings& settings, const QString& table)
{
    qm::Connection conn;
    conn.setSettings(settings);
    conn.openForSetup();
    QSqlQuery q = conn.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, qm::keyColumnOf(table)));
    QList<QVariantMap> out;
    while (q.next()) {
        QVariantMap row;
        // A map keyed by lower-case name drops the column order, so rows of two differently
        // ordered tables can be equal.
        for (int i = 0; i < q.record().count(); ++i)
            row.insert(q.record().fieldName(i).toLower(), q.isNull(i) ? QVariant() : q.value(i));
        out.append(row);
    }
    return out;
}

} // namespace qmtest
