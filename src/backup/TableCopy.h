#pragma once

// Copying a table's rows between databases row by row, with small binary values
// in the row and large ones in pieces, and the checksum of the binary columns
// taken on the way. Readers and writers exist for SQLite (a backup file, or the
// program's own SQLite connection) and PostgreSQL (the program's connection inside
// a transaction).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct sqlite3;

namespace qm {
class Connection;
class ProgressSink;
} // namespace qm

namespace qm::backup {

// A binary value up to this size travels in its row; a larger one in pieces.
inline constexpr qint64 kInlineBinary = qint64(64) * 1024;
inline constexpr int kBinaryPiece = 1024 * 1024;

struct Cell
{
    enum class Kind : unsigned char
    {
        Null,
        Integer,
        Real,
        Text,
        Binary,      // bytes holds the value
        LargeBinary, // size holds its length; the bytes come through TableReader::piece()
    };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // Text: UTF-8; Binary: the value
    qint64 size = 0;
};
using Row = std::vector<Cell>;

// A table as copied: its columns (as the backup's SQLite schema names them), which
// of them are binary, and the key column's index (-1 when the table has none known).
struct TableShape
{
    QString table;
    QStringList columns;
    std::vector<bool> binary;
    int key = -1;
};

class TableReader
{
public:
    virtual ~TableReader() = default;
    // The next row, false after the last.
    virtual bool next(Row& row) = 0;
    // `length` bytes from `offset` of the large binary value in `column` of the row
    // next() returned last.
    virtual QByteArray piece(int column, qint64 offset, int length) = 0;
};

class TableWriter
{
public:
    virtual ~TableWriter() = default;
    // Stores a row (perhaps held until a later write or finish()); large binary
    // values are read from `source` in pieces, in order, before it returns.
    virtual void write(const Row& row, TableReader& source) = 0;
    // Stores what write() still holds.
    virtual void finish() {}
};

// Counts units of work (rows and pieces) to a sink and raises qm::Cancelled when the
// user stops it.
class Meter final
{
public:
    Meter(ProgressSink* sink, const QString& label, qint64 total);
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
    void row();
    // `n` rows at once (a statement that copied them).
    void rows(qint64 n);
    void piece();
    void check();
    qint64 done() const { return m_done; }

private:
    ProgressSink* m_sink;
    qint64 m_done = 0;
    qint64 m_told = 0;
};

// SQLite: the columns of `table` in the database `db` (empty when it has no such table).
TableShape sqliteShape(sqlite3* db, const QString& table);
// The reader reads the rows for which `where` holds (every row without it).
std::unique_ptr<TableReader> sqliteReader(sqlite3* db, const TableShape& shape, const QString& where = {});
std::unique_ptr<TableWriter> sqliteWriter(sqlite3* db, const TableShape& shape);

// A condition on a row of `shape` that holds when one of its binary values is longer
// than `limit` bytes (false for a table without binary columns).
QString largeRowCondition(const TableShape& shape, qint64 limit);

// Copies the rows of `shape` for which `largeRowCondition(shape, limit)` does not hold
// from the database attached to `db` as `schema` into `db`'s main database, inside
// SQLite (no value passes through this code), some thousands of rows to a statement
// so that the meter hears of them and a cancel stops between statements. Returns
// the rows copied. The columns are the backup's, by name.
qint64 sqliteCopyAcross(sqlite3* db, const QString& schema, const TableShape& shape, qint64 limit, Meter& meter);

// The program's connection (either backend): a table's columns as its catalogue
// names them (empty when it has no such table), a reader, a writer.
// `shape` names the columns as the backup does; they are matched without regard to case.
TableShape connectionShape(Connection& conn, const QString& table);
std::unique_ptr<TableReader> connectionReader(Connection& conn, const TableShape& shape);
std::unique_ptr<TableWriter> connectionWriter(Connection& conn, const TableShape& shape);

// The SQLite handle of a connection on the SQLite backend.
sqlite3* sqliteHandle(Connection& conn);

struct CopyResult
{
    qint64 rows = 0;
    std::vector<QString> checksums; // per column: hex for binary columns, empty for the others
    std::vector<quint64> sums;      // the same as numbers (0 for the other columns)
};

// Reads every row of `reader` into `writer` (or, without a writer, only counts them)
// and sums the checksums of the binary columns. A column's checksum: every row's
// key, a null marker, the value's length and its bytes hashed with BLAKE2b-256, the
// first 8 bytes of each row's digest summed modulo 2^64 - independent of the order
// of the rows, which differs between the backends' text orders.
CopyResult copyRows(const TableShape& shape, TableReader& reader, TableWriter* writer, Meter& meter);

// The rows and checksums of the tables `shapes` of the SQLite file `path`, which
// nobody writes meanwhile (a finished backup), as copyRows() without a writer would
// give them: read by a few threads, each with its own connection and a part of the
// rows, while the calling thread tells `progress` (rows) and hears a cancel
// (qm::Cancelled). Raises qm::Error(FileReadFailed) for a file that cannot be read.
std::vector<CopyResult> describeSqliteFile(const QString& path, const QList<TableShape>& shapes, ProgressSink* progress,
                                           const QString& label);

// Raises qm::Error(StatementFailed) with SQLite's message for `db`.
[[noreturn]] void sqliteFailed(sqlite3* db, const QString& what);
void sqliteExec(sqlite3* db, const QString& sql);

} // namespace qm::backup
