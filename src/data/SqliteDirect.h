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

// A binary value of one row opened for incremental reading or writing (SQLite's
// blob handle): its bytes move in pieces without the value ever held whole. The
// value keeps its size; writing a new one starts from a zeroblob of the new size.
// A failure (the row changed under an open handle, a full disk) is raised as qm::Error.
class Blob final
{
public:
    Blob(Connection& conn, const QString& table, const QString& column, qint64 rowid, bool forWriting);
    ~Blob();
    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    qint64 size() const;
    void read(char* into, int bytes, qint64 offset);
    void write(const char* from, int bytes, qint64 offset);

private:
    Connection& m_conn;
    void* m_blob = nullptr;
    QString m_what;
};

} // namespace qm::sqlite
