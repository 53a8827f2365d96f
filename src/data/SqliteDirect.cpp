/*
 * Runs queries and incremental blob access through the SQLite C library, on the handle that Qt's
 * driver already holds. select() works in a fixed order: prepare, check the number of values,
 * bind, give the sink the column names, then step and pass each value on by its storage type. Blob
 * holds one blob handle from construction to destruction and moves bytes at the offsets it is
 * given. Errors from SQLite go through fail(), which raises them on the connection with the SQL or
 * the blob's description.
 */
#include "data/SqliteDirect.h"

#include "data/Connection.h"
#include "data/Error.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <memory>

namespace qm::sqlite {

namespace {

// The driver returns a QVariant holding a sqlite3*, so the type name is compared before the cast;
// another driver's handle ends in NotConnected, as a null pointer does. The connection still
// belongs to the driver: use the pointer, do not close it.
sqlite3* handleOf(const Connection& conn, const QString& sql)
{
    const QVariant handle = conn.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw Error(ErrorCode::NotConnected, sql);
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h)
        throw Error(ErrorCode::NotConnected, sql);
    return h;
}

// The handle keeps only its latest error, so call this before any other SQLite call on h.
[[noreturn]] void fail(const Connection& conn, sqlite3* h, const QString& sql)
{
    conn.raise(QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(h)),
                         QSqlError::StatementError, QString::number(sqlite3_extended_errcode(h))),
               sql);
}

struct Finalize
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

int bind(sqlite3_stmt* s, int at, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(s, at);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // b ends with this block; SQLITE_TRANSIENT makes SQLite take its own copy before
        // returning.
        return sqlite3_bind_blob64(s, at, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return sqlite3_bind_int64(s, at, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(s, at, v.toDouble());
    // Types not listed above go in as their toString() text. The length counts bytes, two for each
    // UTF-16 unit: "abc" passes 6.
    default: {
        const QString text = v.toString();
        return sqlite3_bind_text16(s, at, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    }
}

} // namespace

void select(Connection& conn, const QString& sql, const QVariantList& params, RowSink& sink)
{
    if (!conn.isOpen())
        throw Error(ErrorCode::NotConnected, sql);
    sqlite3* h = handleOf(conn, sql);
    sqlite3_stmt* raw = nullptr;
    // SQL that is empty or only a comment prepares without an error yet yields no statement, hence
    // the test of raw.
    if (sqlite3_prepare16_v2(h, sql.utf16(), int(sql.size() * 2), &raw, nullptr) != SQLITE_OK || !raw)
        fail(conn, h, sql);
    const std::unique_ptr<sqlite3_stmt, Finalize> stmt(raw);
    // SQLite reads an unbound parameter as NULL, so two values for three parameters would run with
    // a silent NULL; the counts must match.
    if (sqlite3_bind_parameter_count(raw) != int(params.size()))
        throw Error(
            ErrorCode::StatementFailed,
            QStringLiteral("%1 values for %2 parameters | ").arg(params.size()).arg(sqlite3_bind_parameter_count(raw)) +
                sql);
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < int(params.size()); ++i)
        if (bind(raw, i + 1, params.at(i)) != SQLITE_OK)
            fail(conn, h, sql);
    const int n = sqlite3_column_count(raw);
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names.append(QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(raw, i))));
    // Sent once, before the first step, so the sink knows the columns even when no row follows.
    sink.fields(names);
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(conn, h, sql);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(raw, i)) {
            case SQLITE_NULL:
                sink.null(i);
                break;
            case SQLITE_INTEGER:
                sink.integer(i, sqlite3_column_int64(raw, i), QMetaType::LongLong);
                break;
            case SQLITE_FLOAT:
                sink.real(i, sqlite3_column_double(raw, i));
                break;
            case SQLITE_BLOB: {
                const void* data = sqlite3_column_blob(raw, i);
                sink.bytes(i, QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(raw, i)));
                break;
            }
            default: {
                // Fetch the text before its length: sqlite3_column_bytes then counts the UTF-8
                // bytes. The pointer is SQLite's and does not outlast the next step.
                const unsigned char* text = sqlite3_column_text(raw, i);
                sink.utf8(i, reinterpret_cast<const char*>(text), sqlite3_column_bytes(raw, i));
                break;
            }
            }
        }
        sink.endRow();
    }
}

Blob::Blob(Connection& conn, const QString& table, const QString& column, qint64 rowid, bool forWriting)
    : m_conn(conn), m_what(QStringLiteral("blob %1.%2 of row %3").arg(table, column).arg(rowid))
{
    sqlite3* h = handleOf(conn, m_what);
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(h, "main", table.toUtf8().constData(), column.toUtf8().constData(), rowid, forWriting ? 1 : 0,
                          &blob) != SQLITE_OK) {
        // The destructor does not run when a constructor throws, so the handle is closed here;
        // closing a null one does nothing.
        sqlite3_blob_close(blob);
        fail(conn, h, m_what);
    }
    m_blob = blob;
}

Blob::~Blob()
{
    sqlite3_blob_close(static_cast<sqlite3_blob*>(m_blob));
}

qint64 Blob::size() const
{
    return sqlite3_blob_bytes(static_cast<sqlite3_blob*>(m_blob));
}

// SQLite refuses a range past the end: 4 bytes at offset 8 of a 10-byte value raise an error
// instead of reading 2.
void Blob::read(char* into, int bytes, qint64 offset)
{
    if (sqlite3_blob_read(static_cast<sqlite3_blob*>(m_blob), into, bytes, int(offset)) != SQLITE_OK)
        fail(m_conn, handleOf(m_conn, m_what), m_what);
}

void Blob::write(const char* from, int bytes, qint64 offset)
{
    if (sqlite3_blob_write(static_cast<sqlite3_blob*>(m_blob), from, bytes, int(offset)) != SQLITE_OK)
        fail(m_conn, handleOf(m_conn, m_what), m_what);
}

} // namespace qm::sqlite
