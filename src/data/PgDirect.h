#pragma once

// Binary values on PostgreSQL. The driver sends a binary value as escaped text
// inside the statement and reads one back as escaped text that it then decodes,
// holding it many times its size in memory. Here a statement that binds one runs
// through libpq with the bytes as a binary parameter, and a query that returns one
// is read through the driver in pieces. Both use the driver's own connection (the
// same session, so a transaction begun through the driver holds them too).

#include "data/Connection.h"
#include "data/RowSink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>

#include <optional>

struct pg_conn;

namespace qm::pg {

// Whether a statement binds a binary value (a QByteArray that is not null).
bool bindsBinary(const QVariantList& params);

// Runs a statement that returns no rows with its binary values sent in binary form
// and the others as text; returns how many rows it changed. Nothing when the
// statement is not run this way (a value of a type not sent here, a count of ?
// that does not match the values), for the driver to run it instead. A failure is
// raised through conn.raise().
std::optional<qint64> execute(const Connection& conn, const QString& sql, const QVariantList& params);

// The bytes of a binary value come in pieces of this size.
inline constexpr int kPiece = 1024 * 1024;

// Reads the rows of a query whose columns include a binary one with every binary
// value in pieces of kPiece bytes: the driver holds a piece (as escaped text) while
// it decodes it, and the result's cell grows to the value's size, so that a value
// is held once plus a few pieces. Nothing when the query returns no binary column,
// for the driver to read it as it is. A failure is raised through conn.raise().
std::optional<Connection::Rows> select(Connection& conn, const QString& sql, const QVariantList& params);

// Reads the rows of a query straight from libpq into `sink`, every value in its own
// type (texts decoded from the server's UTF-8 into the sink's storage, numbers
// parsed, binary values in pieces as select() reads them), without a variant per
// value. False, with nothing read, when the query is not read this way (not a
// SELECT, a value of a type not sent here, a count of ? that does not match the
// values), for the driver to read it instead. A failure is raised through
// conn.raise().
bool selectInto(Connection& conn, const QString& sql, const QVariantList& params, RowSink& sink);

// Rows written into one table by COPY ... FROM STDIN on the driver's connection, so
// inside the transaction begun through the driver: the server reads the rows as
// they stream in, with no statement per row and no round trip per batch. Values go
// in the order of `columns`, each as text (read by the server as the column's type)
// or null; endRow() closes a row. finish() ends the copy and raises the server's
// refusal (a unique index, a trigger, text the server cannot hold such as U+0000)
// through conn.raise(); then the transaction holds none of the rows. A copy left
// unfinished (an exception on the way, a cancel) is ended as failed, so that the
// transaction cannot commit a part of it. Table and column names come from the
// program, never from input.
class CopyIn final
{
public:
    CopyIn(const Connection& conn, const QString& table, const QStringList& columns);
    ~CopyIn();
    CopyIn(const CopyIn&) = delete;
    CopyIn& operator=(const CopyIn&) = delete;

    void add(QStringView text);
    void addNull();
    void endRow();
    // Ends the copy; returns how many rows the server stored.
    qint64 finish();

private:
    void separate();
    void flush();

    const Connection& m_conn;
    pg_conn* m_pg;
    QString m_what;
    QByteArray m_buffer;
    bool m_rowOpen = false;
    bool m_open = false;
};

} // namespace qm::pg
