/*
 * Moves table rows between SQLite and PostgreSQL through a reader and a writer, and builds a
 * checksum for each binary column on the way. A reader fills one row at a time; short binary
 * values travel inside the row, longer ones only as a size, and their bytes are then pulled piece
 * by piece while the reader still stands on that row. The copy loop puts a hashing reader between
 * the two, so large values are hashed as they pass. A checksum is a sum of per-value digests, so
 * parts of a table can be summed apart and added up, which the parallel description of a file
 * relies on. Failures leave as Error, a refused progress report as Cancelled.
 */
#include "backup/TableCopy.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/Progress.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <thread>

namespace qm::backup {

// Turns the connection's last error into an exception. Both branches and the fall-through throw,
// and Statement::step() depends on that, having no return after its call here. Call it before
// anything else runs on the connection, or the code and message may belong to a later operation.
void sqliteFailed(sqlite3* db, const QString& what)
{
    const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
    const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database");
    // The low byte of an extended code is its primary code: 778 (a failed write) is 0x30A, and
    // 0x0A is SQLITE_IOERR. Comparing the extended code itself would miss such cases.
    const int primary = code & 0xff;
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
        primary == SQLITE_PERM)
        throw Error(ErrorCode::FileWriteFailed, QStringLiteral("%1: %2 (%3)").arg(what, text).arg(code));
    // Kept apart from other failures so that a caller can tell a lock held elsewhere from a bad
    // statement.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw Error(ErrorCode::DatabaseBusy, QStringLiteral("%1: %2 (%3)").arg(what, text).arg(code));
    throw Error(ErrorCode::StatementFailed, QStringLiteral("%1: %2 (%3)").arg(what, text).arg(code));
}

void sqliteExec(sqlite3* db, const QString& sql)
{
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        sqliteFailed(db, sql.left(200));
}

// The driver's handle is a variant holding a pointer, so its type name is checked before the cast:
// another driver's handle would be read as the wrong type. The connection still owns the handle,
// and the caller must neither close it nor use it after the connection is gone.
sqlite3* sqliteHandle(Connection& conn)
{
    const QVariant handle = conn.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw Error(ErrorCode::NotConnected, QStringLiteral("no SQLite handle"));
    return *static_cast<sqlite3* const*>(handle.constData());
}

// ---- progress ---------------------------------------------------------------

Meter::Meter(ProgressSink* sink, const QString& label, qint64 total) : m_sink(sink)
{
    if (m_sink)
        m_sink->begin(label, total);
}

// Runs during unwinding too, so a sink that was begun is also ended when a copy fails or is
// cancelled.
Meter::~Meter()
{
    if (m_sink)
        m_sink->end();
}

// Counts one row but asks the sink only when 64 or more have gathered since the last report: at
// 64, then at 128, and so on. A cancel request is therefore noticed at these steps, or sooner
// through piece().
void Meter::row()
{
    ++m_done;
    if (m_done - m_told >= 64)
        check();
}

void Meter::rows(qint64 n)
{
    m_done += n;
    check();
}

// Adds nothing to the count; it only gives the sink a chance to cancel in the middle of a large
// value, which may take long within a single row.
void Meter::piece()
{
    check();
}

// Reports the running total, not the increase. A sink that answers false ends the work by
// exception, so code that calls the meter must be ready to unwind; without a sink this never
// throws.
void Meter::check()
{
    m_told = m_done;
    if (m_sink && !m_sink->advance(m_done))
        throw Cancelled();
}

// ---- SQLite -----------------------------------------------------------------

namespace {

// Doubles the quotes inside a name so that it stays one SQL identifier: a"b becomes "a""b".
QString quoted(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// A name for the rowid of a table of `shape` that none of its columns takes (the
// change log has a column RowID).
QString rowidName(const TableShape& shape)
{
    // SQLite knows the rowid by these three names, without regard to case, but a real column of
    // the same name hides it. Selecting a hidden name would give that column's values, and ranges
    // and blob access would then go to the wrong rows.
    for (const QString& name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        if (!shape.columns.contains(name, Qt::CaseInsensitive))
            return name;
    }
    throw Error(ErrorCode::Unexpected, QStringLiteral("no rowid name for ") + shape.table);
}

// Owns one prepared statement and turns SQLite's return codes into exceptions. If preparing fails,
// the constructor throws with nothing left to finalize. The connection must outlive the object.
class Statement final
{
public:
    Statement(sqlite3* db, const QString& sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            sqliteFailed(db, sql.left(200));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }
    // True for a row, false at the end.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        sqliteFailed(m_db, QStringLiteral("step"));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Calls `range(low, high)` for consecutive ranges of a table's rowids, low < rowid <=
// high, each of `rows` rows but the last, the first from the lowest rowid and the last
// to the highest; the bounds are found by the rowids alone (they may be sparse).
template <typename Range>
void forEachRowidRange(sqlite3* db, const QString& rowid, const QString& from, int rows, Range range)
{
    // The offset lands on the last rowid of a range. With rows = 3 and rowids 1, 2, 7, 9 the first
    // bound is 7, giving the range up to 7; above 7 there is no third row, so the last range runs
    // from 7 to the maximum and holds 9. An empty table gives one range with no rows, and a row
    // count that divides evenly ends with an empty range.
    Statement bound(
        db,
        QStringLiteral("SELECT %1 FROM %2 WHERE %1 > ?1 ORDER BY %1 LIMIT 1 OFFSET %3").arg(rowid, from).arg(rows - 1));
    qint64 low = std::numeric_limits<qint64>::min();
    for (bool more = true; more;) {
        sqlite3_bind_int64(bound.get(), 1, low);
        qint64 high = std::numeric_limits<qint64>::max();
        if (bound.step())
            high = sqlite3_column_int64(bound.get(), 0);
        else
            more = false;
        // Reset before the callback, so that no read stays open on the table while the callback
        // works, and because a statement that has been stepped can't be bound again until it is
        // reset.
        sqlite3_reset(bound.get());
        range(low, high);
        low = high;
    }
}

// Copies the bytes out, since SQLite's pointer holds only until the statement moves on or the
// column is converted.
QByteArray columnBytes(sqlite3_stmt* stmt, int i)
{
    const void* data = sqlite3_column_blob(stmt, i);
    const int size = sqlite3_column_bytes(stmt, i);
    if (size <= 0)
        return QByteArray(0, '\0'); // empty, not null
    return QByteArray(static_cast<const char*>(data), size);
}

// Reads a table, or the part a condition selects, in one running statement. The result columns are
// the rowid, then three for each binary column and one for each other column; next() walks them in
// the same order, so a change to the select list must be made there too.
class SqliteReader final : public TableReader
{
public:
    SqliteReader(sqlite3* db, const TableShape& shape, const QString& where = {}) : m_db(db), m_shape(shape)
    {
        QStringList select{rowidName(shape)};
        for (qsizetype i = 0; i < shape.columns.size(); ++i) {
            const QString c = quoted(shape.columns.at(i));
            if (shape.binary[size_t(i)]) {
                // The middle column is NULL both for a NULL and for a blob longer than
                // kInlineBinary; typeof tells the two apart and length gives the size of the one
                // left out. Values that are not blobs are selected whole at any length, because
                // piece() is meant for the ones reported as large.
                select << QStringLiteral("typeof(%1)").arg(c)
                       << QStringLiteral("CASE WHEN typeof(%1) <> 'blob' OR length(%1) <= %2 THEN %1 END")
                              .arg(c)
                              .arg(kInlineBinary)
                       << QStringLiteral("length(%1)").arg(c);
            } else {
                select << c;
            }
        }
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), quoted(shape.table));
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        m_stmt = std::make_unique<Statement>(db, sql);
    }
    ~SqliteReader() override { closeBlob(); }

    bool next(Row& row) override
    {
        // An open blob handle belongs to the previous row, so it must go before the statement
        // moves on; otherwise piece() would go on reading the old row for the same column.
        closeBlob();
        // A failed read of the source (a damaged file) is told apart from a failed write.
        try {
            if (!m_stmt->step())
                return false;
        } catch (const Error& e) {
            throw Error(ErrorCode::FileReadFailed, e.detail());
        }
        sqlite3_stmt* s = m_stmt->get();
        // Kept for piece(), which opens the blob by this rowid.
        m_rowid = sqlite3_column_int64(s, 0);
        // Gives each cell its default state again, so no bytes or size of the previous row remain
        // when the caller reuses the same Row.
        row.assign(size_t(m_shape.columns.size()), Cell());
        int at = 1;
        for (size_t i = 0; i < row.size(); ++i) {
            Cell& cell = row[i];
            if (m_shape.binary[i]) {
                const auto type = reinterpret_cast<const char*>(sqlite3_column_text(s, at));
                if (qstrcmp(type, "null") == 0) {
                    cell.kind = Cell::Kind::Null;
                } else if (sqlite3_column_type(s, at + 1) == SQLITE_NULL) {
                    // Not NULL by its type, yet the selected value is: the blob was over the
                    // inline limit. Only the size goes into the cell, and whoever consumes the row
                    // fetches the bytes through piece().
                    cell.kind = Cell::Kind::LargeBinary;
                    cell.size = sqlite3_column_int64(s, at + 2);
                } else {
                    cell.kind = Cell::Kind::Binary;
                    cell.bytes = columnBytes(s, at + 1);
                }
                // Steps over the three result columns in all three cases, NULL included, to stay
                // in line with the select list.
                at += 3;
                continue;
            }
            switch (sqlite3_column_type(s, at)) {
            case SQLITE_NULL:
                cell.kind = Cell::Kind::Null;
                break;
            case SQLITE_INTEGER:
                cell.kind = Cell::Kind::Integer;
                cell.integer = sqlite3_column_int64(s, at);
                break;
            case SQLITE_FLOAT:
                cell.kind = Cell::Kind::Real;
                cell.real = sqlite3_column_double(s, at);
                break;
            case SQLITE_BLOB:
                cell.kind = Cell::Kind::Binary;
                cell.bytes = columnBytes(s, at);
                break;
            default:
                cell.kind = Cell::Kind::Text;
                cell.bytes =
                    QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, at)), sqlite3_column_bytes(s, at));
                break;
            }
            ++at;
        }
        return true;
    }

    // Reads part of a large value of the row last given by next(). The handle stays open from
    // piece to piece and is replaced when another column is asked for, so reading one column to
    // its end before the next avoids opening it again and again.
    QByteArray piece(int column, qint64 offset, int length) override
    {
        if (!m_blob || m_blobColumn != column) {
            closeBlob();
            if (sqlite3_blob_open(m_db, "main", m_shape.table.toUtf8().constData(),
                                  m_shape.columns.at(column).toUtf8().constData(), m_rowid, 0, &m_blob) != SQLITE_OK) {
                m_blob = nullptr;
                sqliteFailed(m_db, QStringLiteral("blob open %1.%2").arg(m_shape.table, m_shape.columns.at(column)));
            }
            m_blobColumn = column;
        }
        QByteArray out(length, Qt::Uninitialized);
        // SQLite takes the offset as an int, hence the check before the cast. A read past the end
        // of the value is an error, so a result that comes back has the full length asked for.
        if (offset > INT_MAX || sqlite3_blob_read(m_blob, out.data(), length, int(offset)) != SQLITE_OK)
            throw Error(ErrorCode::FileReadFailed,
                        QStringLiteral("blob read: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        return out;
    }

private:
    void closeBlob()
    {
        if (m_blob)
            sqlite3_blob_close(m_blob);
        // Also marks the handle as closed, which makes a second call harmless and makes piece()
        // open a new one.
        m_blob = nullptr;
    }

    sqlite3* m_db;
    TableShape m_shape;
    std::unique_ptr<Statement> m_stmt;
    sqlite3_int64 m_rowid = 0;
    sqlite3_blob* m_blob = nullptr;
    int m_blobColumn = -1;
};

// Inserts through one prepared statement that is bound anew for each row. A row with large values
// takes two steps: an insert that reserves their space with zeros, then writes in place over the
// reserved bytes.
class SqliteWriter final : public TableWriter
{
public:
    SqliteWriter(sqlite3* db, const TableShape& shape) : m_db(db), m_shape(shape)
    {
        QStringList columns;
        QStringList marks;
        for (const QString& c : shape.columns) {
            columns << quoted(c);
            marks << QStringLiteral("?");
        }
        m_stmt = std::make_unique<Statement>(
            db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quoted(shape.table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    }

    void write(const Row& row, TableReader& source) override
    {
        sqlite3_stmt* s = m_stmt->get();
        bool large = false;
        for (size_t i = 0; i < row.size(); ++i) {
            const Cell& cell = row[i];
            const int at = int(i) + 1;
            int rc = SQLITE_OK;
            switch (cell.kind) {
            case Cell::Kind::Null:
                rc = sqlite3_bind_null(s, at);
                break;
            case Cell::Kind::Integer:
                rc = sqlite3_bind_int64(s, at, cell.integer);
                break;
            case Cell::Kind::Real:
                rc = sqlite3_bind_double(s, at, cell.real);
                break;
            case Cell::Kind::Text:
                // SQLITE_STATIC means that SQLite keeps the pointer instead of copying. The row's
                // bytes must stay unchanged until the bindings are cleared after the step.
                rc = sqlite3_bind_text64(s, at, cell.bytes.constData(), sqlite3_uint64(cell.bytes.size()),
                                         SQLITE_STATIC, SQLITE_UTF8);
                break;
            case Cell::Kind::Binary:
                // An empty value is bound as a blob of length zero, so that it can't turn into a
                // NULL.
                rc = cell.bytes.isEmpty() ? sqlite3_bind_zeroblob(s, at, 0)
                                          : sqlite3_bind_blob64(s, at, cell.bytes.constData(),
                                                                sqlite3_uint64(cell.bytes.size()), SQLITE_STATIC);
                break;
            case Cell::Kind::LargeBinary:
                // The space must have the final size already, since writing through a blob handle
                // can't make a value longer or shorter.
                rc = sqlite3_bind_zeroblob64(s, at, sqlite3_uint64(cell.size));
                large = true;
                break;
            }
            if (rc != SQLITE_OK)
                sqliteFailed(m_db, QStringLiteral("bind"));
        }
        m_stmt->step();
        sqlite3_reset(s);
        // Drops the pointers into this row, which the caller is about to refill.
        sqlite3_clear_bindings(s);
        if (!large)
            return;
        // Must be read before another insert on this connection; it names the row whose reserved
        // blobs are filled next.
        const sqlite3_int64 rowid = sqlite3_last_insert_rowid(m_db);
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i].kind != Cell::Kind::LargeBinary)
                continue;
            sqlite3_blob* blob = nullptr;
            if (sqlite3_blob_open(m_db, "main", m_shape.table.toUtf8().constData(),
                                  m_shape.columns.at(qsizetype(i)).toUtf8().constData(), rowid, 1, &blob) != SQLITE_OK)
                sqliteFailed(m_db, QStringLiteral("blob open for writing"));
            try {
                // Goes forward in steps of kBinaryPiece, the last piece taking what remains: a
                // value of two and a half pieces is written as two full ones and one half.
                for (qint64 offset = 0; offset < row[i].size; offset += kBinaryPiece) {
                    const int length = int(std::min<qint64>(kBinaryPiece, row[i].size - offset));
                    const QByteArray piece = source.piece(int(i), offset, length);
                    // The write below takes `length` bytes from the buffer, so a shorter piece
                    // would make it read beyond the end.
                    if (piece.size() != length)
                        throw Error(ErrorCode::StatementFailed, QStringLiteral("short piece"));
                    if (sqlite3_blob_write(blob, piece.constData(), length, int(offset)) != SQLITE_OK)
                        sqliteFailed(m_db, QStringLiteral("blob write"));
                }
            } catch (...) {
                // Reading a piece can throw as well, including Cancelled from the meter, and the
                // handle has no owner that would close it.
                sqlite3_blob_close(blob);
                throw;
            }
            // Closing can itself report a failed write, so the result counts. The handle is gone
            // in either case.
            if (sqlite3_blob_close(blob) != SQLITE_OK)
                sqliteFailed(m_db, QStringLiteral("blob close"));
        }
    }

private:
    sqlite3* m_db;
    TableShape m_shape;
    std::unique_ptr<Statement> m_stmt;
};

// ---- PostgreSQL -------------------------------------------------------------

std::atomic<int> cursorCounter{0};

// Reads through a server-side cursor, so the client holds at most one fetched batch and not the
// whole table. A cursor declared this way lives only inside a transaction, so one must be open for
// as long as the reader is used. The counter gives each reader its own cursor name, which lets
// several be open on one connection.
class PgReader final : public TableReader
{
public:
    PgReader(Connection& conn, const TableShape& shape)
        : m_conn(conn), m_shape(shape), m_cursor(QStringLiteral("qm_copy_%1").arg(++cursorCounter))
    {
        // The row's physical address comes first, as text; piece() finds the row again by it. It
        // holds only while the row isn't updated or moved.
        QStringList select{QStringLiteral("ctid::text")};
        for (qsizetype i = 0; i < shape.columns.size(); ++i) {
            const QString& c = shape.columns.at(i);
            // Two result columns are enough here, against three for SQLite: the length is NULL
            // exactly when the value is, so a NULL value with a length means one that was too long
            // to send.
            if (shape.binary[size_t(i)])
                select << QStringLiteral("CASE WHEN octet_length(%1) <= %2 THEN %1 END").arg(c).arg(kInlineBinary)
                       << QStringLiteral("octet_length(%1)").arg(c);
            else
                select << c;
        }
        m_conn.execute(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR SELECT %2 FROM %3")
                           .arg(m_cursor, select.join(QStringLiteral(", ")), shape.table));
        m_open = true;
    }
    ~PgReader() override
    {
        if (!m_open)
            return;
        // A destructor must not let an exception out, least of all while another one is already
        // unwinding.
        try {
            m_conn.execute(QStringLiteral("CLOSE %1").arg(m_cursor));
        } catch (...) { // an aborted transaction ends the cursor anyway
        }
    }

    bool next(Row& row) override
    {
        if (m_buffer.empty() && !m_finished)
            fetch();
        if (m_buffer.empty())
            return false;
        // Only the cells are moved out; the address beside them is still intact for the next line,
        // and the entry is removed after both are taken.
        row = std::move(m_buffer.front().second);
        m_ctid = m_buffer.front().first;
        m_buffer.pop_front();
        return true;
    }

    QByteArray piece(int column, qint64 offset, int length) override
    {
        // SQL counts bytes from 1, so offset 0 with length 10 asks for FROM 1 FOR 10. Each piece
        // is a query of its own on the same connection, which is possible because the cursor's
        // rows have already been fetched into the buffer.
        QSqlQuery q = m_conn.query(QStringLiteral("SELECT substring(%1 FROM ? FOR ?) FROM %2 WHERE ctid = ?::tid")
                                       .arg(m_shape.columns.at(column), m_shape.table),
                                   {offset + 1, length, m_ctid});
        if (!q.next())
            throw Error(ErrorCode::RowNotFound,
                        QStringLiteral("piece of %1.%2").arg(m_shape.table, m_shape.columns.at(column)));
        return q.value(0).toByteArray();
    }

private:
    // Fills the buffer with up to 100 rows. Only an empty fetch marks the end, so 250 rows take
    // four fetches: 100, 100, 50 and 0. After that next() no longer asks the server.
    void fetch()
    {
        QSqlQuery q = m_conn.query(QStringLiteral("FETCH 100 FROM %1").arg(m_cursor));
        int fetched = 0;
        while (q.next()) {
            ++fetched;
            Row row(size_t(m_shape.columns.size()));
            int at = 1;
            for (size_t i = 0; i < row.size(); ++i) {
                Cell& cell = row[i];
                const QVariant v = q.value(at);
                if (m_shape.binary[i]) {
                    const QVariant length = q.value(at + 1);
                    at += 2;
                    // The length decides first: without one the value is NULL. Testing the value
                    // first would take a large one for a NULL.
                    if (length.isNull()) {
                        cell.kind = Cell::Kind::Null;
                    } else if (v.isNull()) {
                        cell.kind = Cell::Kind::LargeBinary;
                        cell.size = length.toLongLong();
                    } else {
                        cell.kind = Cell::Kind::Binary;
                        cell.bytes = v.toByteArray();
                        if (cell.bytes.isNull())
                            cell.bytes = QByteArray(0, '\0');
                    }
                    continue;
                }
                ++at;
                if (v.isNull()) {
                    cell.kind = Cell::Kind::Null;
                    continue;
                }
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                case QMetaType::ULongLong:
                case QMetaType::Short:
                case QMetaType::Bool:
                    // Booleans join the integers as 0 or 1.
                    cell.kind = Cell::Kind::Integer;
                    cell.integer = v.toLongLong();
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    cell.kind = Cell::Kind::Real;
                    cell.real = v.toDouble();
                    break;
                case QMetaType::QByteArray:
                    cell.kind = Cell::Kind::Binary;
                    cell.bytes = v.toByteArray();
                    break;
                // Whatever else the driver delivers travels as its text form in UTF-8.
                default:
                    cell.kind = Cell::Kind::Text;
                    cell.bytes = v.toString().toUtf8();
                    break;
                }
            }
            m_buffer.emplace_back(q.value(0).toString(), std::move(row));
        }
        if (fetched == 0)
            m_finished = true;
    }

    Connection& m_conn;
    TableShape m_shape;
    QString m_cursor;
    bool m_open = false;
    bool m_finished = false;
    std::deque<std::pair<QString, Row>> m_buffer;
    // Address of the row last handed out by next(), not of the last one fetched; piece() must read
    // from the row the caller is holding.
    QString m_ctid;
};

// Gives the value to bind for one cell. A NULL in a binary column keeps the byte array type
// instead of being untyped. A large value has no variant here, and the writer handles such cells
// before it gets this far.
QVariant variantOf(const Cell& cell, bool binary)
{
    switch (cell.kind) {
    case Cell::Kind::Null:
        return binary ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant();
    case Cell::Kind::Integer:
        return QVariant(qlonglong(cell.integer));
    case Cell::Kind::Real:
        return QVariant(cell.real);
    case Cell::Kind::Text:
        return QVariant(QString::fromUtf8(cell.bytes));
    case Cell::Kind::Binary:
        return QVariant(cell.bytes.isNull() ? QByteArray(0, '\0') : cell.bytes);
    case Cell::Kind::LargeBinary:
        break;
    }
    return {};
}

// Gathers ordinary rows and sends them as one INSERT with many value lists, while a row with a
// large value goes alone. Rows still gathered reach the server only through finish(), so it must
// be called after the last write().
class PgWriter final : public TableWriter
{
public:
    PgWriter(Connection& conn, const TableShape& shape) : m_conn(conn), m_shape(shape)
    {
        QStringList marks;
        for (qsizetype i = 0; i < shape.columns.size(); ++i)
            marks << QStringLiteral("?");
        // One row's placeholders, for three columns "(?, ?, ?)", which finish() repeats once per
        // gathered row.
        m_rowMarks = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

    void write(const Row& row, TableReader& source) override
    {
        bool large = false;
        for (const Cell& cell : row)
            large = large || cell.kind == Cell::Kind::LargeBinary;
        if (!large) {
            // Rows go in many to a statement: one round trip for up to kBatch rows.
            for (size_t i = 0; i < row.size(); ++i) {
                // Parameters lie flat, row after row in column order, matching the repeated
                // placeholder lists in finish().
                m_params << variantOf(row[i], m_shape.binary[i]);
                m_bytes += row[i].bytes.size();
            }
            // Sends at 100 rows or 4 MiB of cell bytes, whichever comes first. Rows with 50 KiB
            // each go out after the 82nd, as 82 times 50 KiB is the first total above 4096 KiB.
            // The test follows the adding, so a batch can pass the byte limit by its last row.
            if (++m_rows >= kBatch || m_bytes >= kBatchBytes)
                finish();
            return;
        }
        // Sends the gathered rows first, so that rows are inserted in the order they were read.
        finish();
        QStringList marks;
        QVariantList params;
        QList<qlonglong> objects;
        for (size_t i = 0; i < row.size(); ++i) {
            const Cell& cell = row[i];
            if (cell.kind != Cell::Kind::LargeBinary) {
                marks << QStringLiteral("?");
                params << variantOf(cell, m_shape.binary[i]);
                continue;
            }
            // A large value is put together in a large object on the server, piece
            // by piece, and taken from there into the row: the client never holds it
            // whole. The transaction's rollback takes the object with it.
            QSqlQuery q = m_conn.query(QStringLiteral("SELECT lo_create(0)"));
            if (!q.next())
                throw Error(ErrorCode::StatementFailed, QStringLiteral("lo_create"));
            const qlonglong oid = q.value(0).toLongLong();
            objects << oid;
            for (qint64 offset = 0; offset < cell.size; offset += kBinaryPiece) {
                const int length = int(std::min<qint64>(kBinaryPiece, cell.size - offset));
                const QByteArray piece = source.piece(int(i), offset, length);
                if (piece.size() != length)
                    throw Error(ErrorCode::StatementFailed, QStringLiteral("short piece"));
                // Each piece is stored at its own offset, so the object grows to the full value
                // while the client holds a single piece.
                m_conn.execute(QStringLiteral("SELECT lo_put(?::oid, ?, ?)"), {oid, offset, piece});
            }
            // The placeholder and its parameter are added together; the two lists must stay in
            // step, as the values are bound by position.
            marks << QStringLiteral("lo_get(?::oid)");
            params << oid;
        }
        m_conn.execute(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(m_shape.table, m_shape.columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            params);
        // The object is no longer needed once the INSERT has copied it into the row. If it were
        // not removed, it would outlive the commit and take up space in the database.
        for (const qlonglong oid : objects)
            m_conn.execute(QStringLiteral("SELECT lo_unlink(?::oid)"), {oid});
    }

    // Sends what has been gathered and empties the batch. It does nothing when there are no rows,
    // so write() can call it before each large row and copyRows() at the end.
    void finish() override
    {
        if (m_rows == 0)
            return;
        QStringList rows;
        for (int i = 0; i < m_rows; ++i)
            rows << m_rowMarks;
        m_conn.execute(
            QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                .arg(m_shape.table, m_shape.columns.join(QStringLiteral(", ")), rows.join(QStringLiteral(", "))),
            m_params);
        m_params.clear();
        m_rows = 0;
        m_bytes = 0;
    }

private:
    static constexpr int kBatch = 100;
    static constexpr qint64 kBatchBytes = qint64(4) * 1024 * 1024;

    Connection& m_conn;
    TableShape m_shape;
    QString m_rowMarks;
    QVariantList m_params;
    int m_rows = 0;
    qint64 m_bytes = 0;
};

} // namespace

// Reads the column names and marks as binary those whose declared type contains BLOB or BYTEA, in
// any case, so LONGBLOB counts too. A table that doesn't exist has no columns here and gives a
// shape with an empty table name, which is how a caller can tell.
TableShape sqliteShape(sqlite3* db, const QString& table)
{
    TableShape shape;
    Statement s(db, QStringLiteral("SELECT name, upper(type) FROM pragma_table_info(?)"));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(s.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (s.step()) {
        shape.columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
        const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
        shape.binary.push_back(type.contains("BLOB") || type.contains("BYTEA"));
    }
    if (!shape.columns.isEmpty())
        shape.table = table;
    return shape;
}

std::unique_ptr<TableReader> sqliteReader(sqlite3* db, const TableShape& shape, const QString& where)
{
    return std::make_unique<SqliteReader>(db, shape, where);
}

// Builds the condition for rows with at least one blob longer than `limit`. The typeof test also
// matters for the negated use: for a NULL value it makes the term false, whereas the length alone
// would give NULL, and NOT of that would drop the row. With no binary column the result is "0", so
// NOT (0) keeps all rows. The terms are joined by OR, so put parentheses around the result.
QString largeRowCondition(const TableShape& shape, qint64 limit)
{
    QStringList large;
    for (qsizetype i = 0; i < shape.columns.size(); ++i) {
        if (shape.binary[size_t(i)])
            large << QStringLiteral("(typeof(%1) = 'blob' AND length(%1) > %2)")
                         .arg(quoted(shape.columns.at(i)))
                         .arg(limit);
    }
    return large.isEmpty() ? QStringLiteral("0") : large.join(QStringLiteral(" OR "));
}

// Copies rows from an attached schema into the table of the same name in main, inside SQLite and
// without passing values through the program. Rows holding a blob over `limit` are left out and
// remain for the caller to copy; the result counts only the rows copied here.
qint64 sqliteCopyAcross(sqlite3* db, const QString& schema, const TableShape& shape, qint64 limit, Meter& meter)
{
    QStringList columns;
    for (const QString& c : shape.columns)
        columns << quoted(c);
    const QString list = columns.join(QStringLiteral(", "));
    const QString from = quoted(schema) + QLatin1Char('.') + quoted(shape.table);
    // A few thousand rows to a statement, between rowids found first (they may be sparse).
    constexpr int kRows = 4096;
    const QString rowid = rowidName(shape);
    Statement insert(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM %3 WHERE %4 > ?1 AND %4 <= ?2 "
                                        "AND NOT (%5)")
                             .arg(quoted(shape.table), list, from, rowid, largeRowCondition(shape, limit)));
    qint64 copied = 0;
    forEachRowidRange(db, rowid, from, kRows, [&](qint64 low, qint64 high) {
        sqlite3_bind_int64(insert.get(), 1, low);
        sqlite3_bind_int64(insert.get(), 2, high);
        insert.step();
        sqlite3_reset(insert.get());
        // Counts the rows of the INSERT just finished, so it must be read before another statement
        // changes rows. Reporting them comes after the reset, so a cancel falls between two
        // statements.
        const qint64 n = sqlite3_changes64(db);
        copied += n;
        meter.rows(n);
    });
    return copied;
}

std::unique_ptr<TableWriter> sqliteWriter(sqlite3* db, const TableShape& shape)
{
    return std::make_unique<SqliteWriter>(db, shape);
}

// Same result as sqliteShape(), for either kind of connection. For PostgreSQL the table is matched
// without regard to case within the schemas of the search path, and the columns are put in their
// table order. An unknown table again gives an empty shape.
TableShape connectionShape(Connection& conn, const QString& table)
{
    QSqlQuery q =
        conn.backend() == Backend::SQLite
            ? conn.query(QStringLiteral("SELECT name, upper(type) FROM pragma_table_info(?)"), {table})
            : conn.query(QStringLiteral("SELECT column_name, upper(data_type) FROM information_schema.columns "
                                        "WHERE table_schema = ANY (current_schemas(false)) "
                                        "AND lower(table_name) = lower(?) ORDER BY ordinal_position"),
                         {table});
    TableShape shape;
    while (q.next()) {
        shape.columns << q.value(0).toString();
        const QString type = q.value(1).toString();
        shape.binary.push_back(type.contains(QLatin1String("BLOB")) || type.contains(QLatin1String("BYTEA")));
    }
    if (!shape.columns.isEmpty())
        shape.table = table;
    return shape;
}

std::unique_ptr<TableReader> connectionReader(Connection& conn, const TableShape& shape)
{
    if (conn.backend() == Backend::SQLite)
        return std::make_unique<SqliteReader>(sqliteHandle(conn), shape);
    return std::make_unique<PgReader>(conn, shape);
}

std::unique_ptr<TableWriter> connectionWriter(Connection& conn, const TableShape& shape)
{
    if (conn.backend() == Backend::SQLite)
        return std::make_unique<SqliteWriter>(sqliteHandle(conn), shape);
    return std::make_unique<PgWriter>(conn, shape);
}

// ---- copying and checksums --------------------------------------------------

namespace {

// Puts the key, a zero byte, N or B, and the size in eight bytes, lowest first, ahead of the
// value. Key 42 with a blob of 258 bytes gives 34 32 00 42 02 01 and six zero bytes. The marker
// keeps a NULL apart from an empty value. Inline and large values both use this header, so their
// digests are formed alike; changing it changes all checksums.
void hashHeader(QCryptographicHash& hash, const QByteArray& key, bool null, qint64 size)
{
    hash.addData(key);
    const char marker[2] = {'\0', null ? 'N' : 'B'};
    hash.addData(QByteArrayView(marker, 2));
    unsigned char length[8];
    for (int b = 0; b < 8; ++b)
        length[b] = static_cast<unsigned char>(quint64(size) >> (8 * b));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(length), 8));
}

// Takes the first eight digest bytes as a number, lowest byte first, whatever the byte order of
// the machine: 01 02 followed by zeros is 513.
quint64 firstWord(const QByteArray& digest)
{
    quint64 v = 0;
    for (int b = 0; b < 8; ++b)
        v |= quint64(static_cast<unsigned char>(digest.at(b))) << (8 * b);
    return v;
}

// The key ties a digest to its row: with it, two values that change places alter the sum. An
// integer is written as decimal digits, so 42 read as an integer and "42" read as text give the
// same key. A negative index means no key column, and the key is empty.
QByteArray keyOf(const Row& row, int key)
{
    if (key < 0)
        return {};
    const Cell& k = row[size_t(key)];
    if (k.kind == Cell::Kind::Integer)
        return QByteArray::number(k.integer);
    return k.bytes;
}

// The sums of a table's binary columns. Hashing is most of the work of a copy that
// is not bound by the disk, so the values held in the row are hashed on other
// threads, in batches of about a mebibyte, a few batches at a time (the memory held
// stays small); a large value read in pieces is hashed as its pieces pass. The sums
// are independent of the order in which the digests are added.
// Set on the threads of describeSqliteFile(), which are several already.
thread_local bool hashInline = false;

// Values go from add() into a batch, from there to a hashing task, and the task's sums are added
// in by collect(). Tasks share nothing: each owns its batch and returns its own sums, and m_sums
// is touched only by the thread that uses the object, so no lock is needed. Additions wrap at 64
// bits, which keeps the total free of order.
class ColumnSums final
{
public:
    explicit ColumnSums(size_t columns) : m_sums(columns, 0), m_threads(hashInline ? 1 : hashThreads()) {}
    // When a copy fails halfway, tasks may still be running; they are waited for and their sums
    // dropped.
    ~ColumnSums()
    {
        for (auto& f : m_running)
            f.wait();
    }
    ColumnSums(const ColumnSums&) = delete;
    ColumnSums& operator=(const ColumnSums&) = delete;

    // A NULL or a value held in the row (shared, not copied).
    void add(size_t column, const QByteArray& key, const Cell& cell)
    {
        Item item{column, key, cell.kind == Cell::Kind::Null, cell.bytes};
        // The fixed 64 per item makes NULLs and empty values count too: with an empty key, 16384
        // of them fill a batch of 1 MiB. Otherwise a column of NULLs would let the batch grow
        // without limit.
        m_batchBytes += item.bytes.size() + item.key.size() + 64;
        m_batch.push_back(std::move(item));
        if (m_batchBytes >= kBatchBytes)
            dispatch();
    }
    void addDigest(size_t column, quint64 word) { m_sums[column] += word; }

    // Sends the last, partly filled batch and waits for all tasks. An exception from a task comes
    // out here or in an earlier collect().
    std::vector<quint64> finish()
    {
        dispatch();
        while (!m_running.empty())
            collect();
        return m_sums;
    }

private:
    struct Item
    {
        size_t column;
        QByteArray key;
        bool null;
        QByteArray bytes;
    };
    static constexpr qint64 kBatchBytes = qint64(1) << 20;

    static int hashThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1U, 4U)); }

    // Static and given the column count by value, so it can run on another thread without touching
    // the object.
    static std::vector<quint64> hashBatch(const std::vector<Item>& batch, size_t columns)
    {
        std::vector<quint64> sums(columns, 0);
        QCryptographicHash hash(QCryptographicHash::Blake2b_256);
        for (const Item& item : batch) {
            hash.reset();
            hashHeader(hash, item.key, item.null, item.bytes.size());
            if (!item.null)
                hash.addData(item.bytes);
            sums[item.column] += firstWord(hash.result());
        }
        return sums;
    }

    void dispatch()
    {
        if (m_batch.empty())
            return;
        std::vector<Item> batch;
        batch.swap(m_batch);
        m_batchBytes = 0;
        // With one thread the batch is hashed right here, without starting a task.
        if (m_threads <= 1) {
            add(hashBatch(batch, m_sums.size()));
            return;
        }
        // Holds back the reader when hashing is slower: with four threads at most eight batches
        // are under way, about 8 MiB, and a further one waits for the oldest.
        while (m_running.size() >= 2 * size_t(m_threads))
            collect();
        m_running.push_back(
            std::async(std::launch::async, [b = std::move(batch), n = m_sums.size()] { return hashBatch(b, n); }));
    }
    void collect()
    {
        add(m_running.front().get());
        m_running.pop_front();
    }
    void add(const std::vector<quint64>& sums)
    {
        for (size_t i = 0; i < sums.size(); ++i)
            m_sums[i] += sums[i];
    }

    std::vector<quint64> m_sums;
    int m_threads;
    std::vector<Item> m_batch;
    qint64 m_batchBytes = 0;
    std::deque<std::future<std::vector<quint64>>> m_running;
};

// Reads the pieces of large values through to a writer and hashes them on the way.
class HashingSource final : public TableReader
{
public:
    // Keeps a reference to the list of hashes, because copyRows() changes its entries for each
    // row.
    HashingSource(TableReader& inner, std::vector<QCryptographicHash*>& hashes, Meter& meter)
        : m_inner(inner), m_hashes(hashes), m_meter(meter)
    {
    }
    bool next(Row& row) override { return m_inner.next(row); }
    QByteArray piece(int column, qint64 offset, int length) override
    {
        QByteArray bytes = m_inner.piece(column, offset, length);
        // A hash takes its input as a stream, so the pieces of a value must be asked for once each
        // and in order; a repeated or skipped piece would give another digest. A null entry means
        // that this column isn't hashed this way for the current row.
        if (QCryptographicHash* h = m_hashes[size_t(column)])
            h->addData(bytes);
        m_meter.piece();
        return bytes;
    }

private:
    TableReader& m_inner;
    std::vector<QCryptographicHash*>& m_hashes;
    Meter& m_meter;
};

} // namespace

// Runs the copy loop; without a writer it only reads and hashes. For each row the order is fixed:
// hash headers first, then the pieces through `source`, then the digests, and only then the next
// row, since moving the reader on ends access to the large values.
CopyResult copyRows(const TableShape& shape, TableReader& reader, TableWriter* writer, Meter& meter)
{
    const size_t n = size_t(shape.columns.size());
    ColumnSums sums(n);
    // The hashes of the large values of the current row, fed by their pieces.
    std::vector<std::unique_ptr<QCryptographicHash>> owned(n);
    std::vector<QCryptographicHash*> hashes(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        // Only binary columns get a hash. The other columns keep a zero sum and an empty checksum.
        if (shape.binary[i])
            owned[i] = std::make_unique<QCryptographicHash>(QCryptographicHash::Blake2b_256);
    }
    HashingSource source(reader, hashes, meter);
    CopyResult result;
    Row row;
    while (reader.next(row)) {
        const QByteArray key = keyOf(row, shape.key);
        for (size_t i = 0; i < n; ++i) {
            // Cleared for each row, so that a column which was large in the previous row isn't
            // counted again in this one.
            hashes[i] = nullptr;
            if (!owned[i])
                continue;
            if (row[i].kind == Cell::Kind::LargeBinary) {
                // The header has to be in the hash before the first piece arrives from the writer
                // or the loop below.
                owned[i]->reset();
                hashHeader(*owned[i], key, false, row[i].size);
                hashes[i] = owned[i].get();
            } else {
                sums.add(i, key, row[i]);
            }
        }
        if (writer) {
            writer->write(row, source);
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (row[i].kind != Cell::Kind::LargeBinary)
                    continue;
                // Nobody else asks for the pieces when there is no writer, so they are read here
                // just to pass through the hash.
                for (qint64 offset = 0; offset < row[i].size; offset += kBinaryPiece) {
                    const int length = int(std::min<qint64>(kBinaryPiece, row[i].size - offset));
                    if (source.piece(int(i), offset, length).size() != length)
                        throw Error(ErrorCode::StatementFailed, QStringLiteral("short piece"));
                }
            }
        }
        // By now the large values have passed completely, so their digests can be taken.
        for (size_t i = 0; i < n; ++i) {
            if (hashes[i])
                sums.addDigest(i, firstWord(hashes[i]->result()));
        }
        ++result.rows;
        meter.row();
    }
    // Sends rows the writer still holds back; without this the last batch would be missing
    // although its rows are counted.
    if (writer)
        writer->finish();
    const std::vector<quint64> totals = sums.finish();
    result.sums = totals;
    result.checksums.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Sixteen hex digits padded with zeros, so a sum of 255 reads 00000000000000ff.
        if (owned[i])
            result.checksums[i] = QStringLiteral("%1").arg(totals[i], 16, 16, QLatin1Char('0'));
    }
    return result;
}

namespace {

// Counts the rows one worker's meter tells into a total the calling thread reads,
// and tells the worker to stop when the calling thread says so.
class SharedCount final : public ProgressSink
{
public:
    SharedCount(std::atomic<qint64>& total, const std::atomic<bool>& stop) : m_total(total), m_stop(stop) {}
    void begin(const QString&, qint64) override {}
    // A meter reports its own running total, so only the difference is added: reports of 64 and
    // then 128 add 64 each. This lets several workers feed one counter. Answering false makes the
    // worker's meter throw Cancelled.
    bool advance(qint64 done) override
    {
        m_total += done - m_told;
        m_told = done;
        return !m_stop;
    }
    void end() override {}

private:
    std::atomic<qint64>& m_total;
    const std::atomic<bool>& m_stop;
    qint64 m_told = 0;
};

// One piece of work: the rows of one table, given by its index in the list of shapes, with low <
// rowid <= high.
struct Part
{
    int table;
    qint64 low;  // rowid above
    qint64 high; // rowid up to
    // A range of a table whose rows with a large value are parts of their own.
    bool withoutLarge = false;
};

// A value longer than this is a part of its own, begun first: hashing it is
// sequential, and the other parts go on beside it.
constexpr qint64 kLargePart = qint64(4) * 1024 * 1024;

} // namespace

// Counts rows and sums binary columns of the given tables in one file, with several threads. The
// file is first cut into parts, workers then take parts from a shared counter and run copyRows()
// without a writer, and the calling thread reports progress and adds up the parts. Only the
// calling thread touches `progress`.
std::vector<CopyResult> describeSqliteFile(const QString& path, const QList<TableShape>& shapes, ProgressSink* progress,
                                           const QString& label)
{
    // The number of processors may be reported as 0 when unknown; the clamp then gives one thread.
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
    const QByteArray name = QFile::encodeName(path);
    // Each worker opens its own read-only connection, so statements and error messages aren't
    // shared between threads.
    const auto openFile = [&name]() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
            // A failed open can still leave a handle that must be closed, and its message has to
            // be read before that.
            sqlite3_close(db);
            throw Error(ErrorCode::FileReadFailed,
                        QStringLiteral("open %1: %2").arg(QString::fromLocal8Bit(name), why));
        }
        return std::unique_ptr<sqlite3, int (*)(sqlite3*)>(db, sqlite3_close);
    };

    // The parts: every table in ranges of rowids of a few thousand rows.
    std::vector<Part> parts;
    qint64 total = 0;
    {
        const auto db = openFile();
        std::vector<Part> ranges;
        for (int t = 0; t < int(shapes.size()); ++t) {
            const QString rowid = rowidName(shapes.at(t));
            const QString from = quoted(shapes.at(t).table);
            Statement count(db.get(), QStringLiteral("SELECT count(*) FROM %1").arg(from));
            count.step();
            total += sqlite3_column_int64(count.get(), 0);
            // The lengths come from the rows' headers: the values are not read here.
            Statement large(db.get(), QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                          .arg(rowid, from, largeRowCondition(shapes.at(t), kLargePart)));
            bool some = false;
            while (large.step()) {
                const qint64 id = sqlite3_column_int64(large.get(), 0);
                // A range of exactly one row: rowid 7 becomes low 6, high 7. A row with several
                // large values is still one part, as the condition joins the columns by OR.
                parts.push_back({t, id - 1, id});
                some = true;
            }
            // The flag makes the ranges leave out the rows that are already parts of their own;
            // otherwise these would be counted and summed twice.
            forEachRowidRange(db.get(), rowid, from, 4096, [&](qint64 low, qint64 high) {
                ranges.push_back({t, low, high, some});
            });
        }
        // The large rows of all tables stand before the ranges, so workers take them first and a
        // long one is less likely to be the last thing running.
        parts.insert(parts.end(), ranges.begin(), ranges.end());
    }

    std::atomic<qint64> done{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> nextPart{0};
    // Sized in advance and never resized while workers run. Each index is handed out once, so each
    // element has a single writer and needs no lock.
    std::vector<CopyResult> partResults(parts.size());
    const auto work = [&]() {
        // Makes ColumnSums hash on this thread; otherwise each worker would start hashing tasks of
        // its own on top.
        hashInline = true;
        const auto db = openFile();
        SharedCount count(done, stop);
        Meter meter(&count, {}, 0);
        // Taking the value and raising the counter is one atomic step, so no two workers get the
        // same part. `stop` is looked at between parts here, and within a part through the meter.
        for (size_t i = nextPart++; i < parts.size() && !stop; i = nextPart++) {
            const Part& part = parts[i];
            const TableShape& shape = shapes.at(part.table);
            const QString rowid = rowidName(shape);
            QString where = QStringLiteral("%1 > %2 AND %1 <= %3").arg(rowid).arg(part.low).arg(part.high);
            if (part.withoutLarge)
                where += QStringLiteral(" AND NOT (%1)").arg(largeRowCondition(shape, kLargePart));
            auto reader = sqliteReader(db.get(), shape, where);
            partResults[i] = copyRows(shape, *reader, nullptr, meter);
        }
        // Passes on the rows counted since the last report, which are fewer than 64. After a stop
        // it throws Cancelled, so a worker that left the loop early doesn't look finished.
        meter.check();
    };
    std::vector<std::future<void>> workers;
    workers.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i)
        workers.push_back(std::async(std::launch::async, work));

    Meter meter(progress, label, total);
    std::exception_ptr failure;
    for (auto& w : workers) {
        // Wakes every 100 ms to report progress while the worker runs. Once `stop` is set it only
        // waits for the worker to end.
        while (w.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (stop)
                continue;
            try {
                // Turns the shared total into an increase for this meter: with 300 done and 256
                // already told it adds 44. It throws when the sink refuses, which becomes the stop
                // signal for the workers.
                meter.rows(done - meter.done());
            } catch (...) {
                stop = true;
                failure = std::current_exception();
            }
        }
        try {
            w.get();
        } catch (...) {
            stop = true;
            // Keeps the first failure seen, so the Cancelled that `stop` causes in other workers
            // doesn't replace the real reason.
            if (!failure)
                failure = std::current_exception();
        }
    }
    // Thrown only after all workers have ended, because they use local variables of this function
    // by reference.
    if (failure)
        std::rethrow_exception(failure);
    // Reports the rows finished since the last wake-up, so the count is complete before the
    // results are put together.
    meter.rows(done - meter.done());

    std::vector<CopyResult> results(size_t(shapes.size()));
    for (size_t t = 0; t < results.size(); ++t) {
        const TableShape& shape = shapes.at(qsizetype(t));
        results[t].sums.assign(size_t(shape.columns.size()), 0);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        CopyResult& r = results[size_t(parts[i].table)];
        // Rows and sums of a table's parts simply add up. As the sums wrap at 64 bits, the result
        // equals that of reading the table in one go, however it was cut.
        r.rows += partResults[i].rows;
        for (size_t c = 0; c < partResults[i].sums.size(); ++c)
            r.sums[c] += partResults[i].sums[c];
    }
    for (size_t t = 0; t < results.size(); ++t) {
        const TableShape& shape = shapes.at(qsizetype(t));
        // Formatted as in copyRows(), so the two can be compared as text; the checksums of the
        // single parts are not used.
        results[t].checksums.resize(results[t].sums.size());
        for (size_t c = 0; c < results[t].sums.size(); ++c) {
            if (shape.binary[c])
                results[t].checksums[c] = QStringLiteral("%1").arg(results[t].sums[c], 16, 16, QLatin1Char('0'));
        }
    }
    return results;
}

} // namespace qm::backup
