#include "data/PgDirect.h"

#include "data/Error.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace qm::pg {

namespace {

// The type number of bytea (pg_type.oid).
constexpr Oid kBytea = 17;

// The statements below name the unnamed prepared statement, which the driver never
// uses (it prepares named ones).
constexpr const char* kUnnamed = "";

struct ResultDeleter
{
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

PGconn* handleOf(const Connection& conn)
{
    const QVariant handle = conn.database().driver()->handle();
    // The driver declares the type as PGconn*, which names the struct pg_conn.
    const char* type = handle.isValid() ? handle.typeName() : nullptr;
    if (!type || (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

PGconn* requireHandle(const Connection& conn, const QString& sql)
{
    if (!conn.isOpen())
        throw Error(ErrorCode::NotConnected, sql);
    PGconn* c = handleOf(conn);
    if (!c)
        throw Error(ErrorCode::Unexpected, QStringLiteral("no libpq handle for: ") + sql);
    return c;
}

// A failure as the driver reports it, with the server's SQLSTATE as native code so
// that Connection::raise() gives it the same number.
QSqlError failure(PGconn* c, const PGresult* r)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    QString text = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : QString();
    if (text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    return QSqlError(QStringLiteral("libpq"), text, QSqlError::StatementError,
                     state ? QString::fromLatin1(state) : QString());
}

// Results of a driver statement that nobody read would make libpq refuse the next
// one; the driver discards them the same way before each statement it sends.
void discardPending(PGconn* c)
{
    while (PGresult* r = PQgetResult(c))
        PQclear(r);
}

// The statement with each ? outside quoted text written $1, $2, ..., as the driver
// numbers them; `count` is how many there are.
QByteArray numbered(const QString& sql, int& count)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    count = 0;
    for (const QChar ch : sql) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'?') {
            out += QLatin1Char('$') + QString::number(++count);
            continue;
        } else if (ch == u'\'' || ch == u'"' || ch == u'`') {
            quote = ch;
        }
        out += ch;
    }
    return out.toUtf8();
}

// The values of a statement as libpq parameters: binary values as their bytes in
// binary form (shared, not copied), text and numbers as text for the server to read
// by the type it infers for the parameter, as it does for the driver's literals.
struct Parameters
{
    std::vector<QByteArray> bytes;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;

    // False for a value of a type not sent here.
    bool set(const QVariantList& params)
    {
        const size_t n = size_t(params.size());
        bytes.resize(n);
        values.resize(n);
        lengths.resize(n);
        formats.assign(n, 0);
        types.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = params.at(qsizetype(i));
            if (!v.isValid() || v.isNull()) {
                values[i] = nullptr; // SQL null
                lengths[i] = 0;
                continue;
            }
            QByteArray& b = bytes[i];
            switch (v.typeId()) {
            case QMetaType::QByteArray:
                b = v.toByteArray();
                if (b.size() > std::numeric_limits<int>::max())
                    return false;
                formats[i] = 1;
                types[i] = kBytea;
                break;
            case QMetaType::QString:
                b = v.toString().toUtf8();
                break;
            case QMetaType::Bool:
                b = v.toBool() ? "true" : "false";
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::ULong:
                b = v.toString().toLatin1();
                break;
            case QMetaType::Double: {
                const double d = v.toDouble();
                if (qIsNaN(d))
                    b = "NaN";
                else if (qIsInf(d))
                    b = d > 0 ? "Infinity" : "-Infinity";
                else
                    b = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
                break;
            }
            default:
                return false;
            }
            // An empty value is empty, not null: libpq reads a null pointer as null.
            values[i] = b.isEmpty() ? "" : b.constData();
            lengths[i] = int(b.size());
        }
        return true;
    }
};

// The query as one result row per piece of its rows. Its own rows, renamed
// qm_c1..qm_cn so that any column names (repeated ones too) can be referred to,
// each give one row per offset of their pieces (generate_series in the select
// list yields its rows for one input row after the other, in the input's order;
// OFFSET 0 keeps the query a unit of its own, whose rows come in its order).
// Every piece row holds qm_at, the row's values, the binary ones cut to the piece
// from its offset on, and the binary values' sizes; only the first piece's other
// values are read. A binary value is copied out of storage once per row (|| '',
// below the pieces) so that its pieces are cut from memory rather than fetched
// again for each one.
QString piecesQuery(const QString& body, int n, const std::vector<int>& binary)
{
    QStringList renamed;
    QStringList inner;
    QStringList outer;
    QStringList innerSizes;
    QStringList outerSizes;
    for (int i = 0; i < n; ++i) {
        const QString col = QStringLiteral("qm_c%1").arg(i + 1);
        renamed << col;
        if (std::find(binary.begin(), binary.end(), i) != binary.end()) {
            inner << QStringLiteral("s.%1 || ''::bytea AS %1").arg(col);
            outer << QStringLiteral("substring(w.%1 FROM w.qm_at FOR %2)").arg(col).arg(kPiece);
            innerSizes << QStringLiteral("octet_length(v.%1)").arg(col);
            outerSizes << QStringLiteral("octet_length(w.%1)").arg(col);
        } else {
            inner << QStringLiteral("s.") + col;
            outer << QStringLiteral("w.") + col;
        }
    }
    // Built by joining, not by arg(), so that a % in the query's own text stays as it is.
    const QString comma = QStringLiteral(", ");
    const QString step = QString::number(kPiece);
    const QString pieces = QStringLiteral("SELECT w.qm_at, ") + outer.join(comma) + comma + outerSizes.join(comma) +
                           QStringLiteral(" FROM (SELECT generate_series(1, GREATEST(") + innerSizes.join(comma) +
                           QStringLiteral(", 1), ") + step + QStringLiteral(") AS qm_at, v.* FROM (SELECT ") +
                           inner.join(comma) + QStringLiteral(" FROM (\n") + body + QStringLiteral("\n) AS s(") +
                           renamed.join(comma) + QStringLiteral(") OFFSET 0) AS v) AS w");
    return pieces;
}

} // namespace

bool bindsBinary(const QVariantList& params)
{
    return std::any_of(params.begin(), params.end(),
                       [](const QVariant& v) { return v.typeId() == QMetaType::QByteArray && !v.isNull(); });
}

std::optional<qint64> execute(const Connection& conn, const QString& sql, const QVariantList& params)
{
    Parameters p;
    if (!p.set(params))
        return std::nullopt;
    int count = 0;
    const QByteArray text = numbered(sql, count);
    if (count != int(params.size()))
        return std::nullopt;
    PGconn* c = requireHandle(conn, sql);
    discardPending(c);
    const Result r(PQexecParams(c, text.constData(), count, p.types.data(), p.values.data(), p.lengths.data(),
                                p.formats.data(), 0));
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        conn.raise(failure(c, r.get()), sql);
    return QByteArray(PQcmdTuples(r.get())).toLongLong();
}

std::optional<Connection::Rows> select(Connection& conn, const QString& sql, const QVariantList& params)
{
    // Only a SELECT can be the subquery that the pieces are cut from.
    QString body = sql.trimmed();
    while (body.endsWith(u';'))
        body = body.chopped(1).trimmed();
    if (!body.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        return std::nullopt;
    int count = 0;
    const QByteArray text = numbered(sql, count);
    if (count != int(params.size()))
        return std::nullopt;
    PGconn* c = requireHandle(conn, sql);
    discardPending(c);

    // The columns and their types, known once the server has parsed the query
    // (without running it).
    {
        const Result r(PQprepare(c, kUnnamed, text.constData(), count, nullptr));
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            conn.raise(failure(c, r.get()), sql);
    }
    const Result described(PQdescribePrepared(c, kUnnamed));
    if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        conn.raise(failure(c, described.get()), sql);
    const int n = PQnfields(described.get());
    Connection::Rows rows;
    std::vector<int> binary; // the binary columns
    for (int i = 0; i < n; ++i) {
        rows.fields.append(QString::fromUtf8(PQfname(described.get(), i)));
        if (PQftype(described.get(), i) == kBytea)
            binary.push_back(i);
    }
    if (binary.empty())
        return std::nullopt;

    // One result row per piece of the rows (piecesQuery); the order is checked below
    // as the rows arrive.
    const QString pieces = piecesQuery(body, n, binary);

    QSqlQuery q = conn.query(pieces, params, true);
    const auto broken = [&](const QString& why) {
        throw Error(ErrorCode::StatementFailed, why + QStringLiteral(" | ") + sql);
    };
    // Changes the bytes of a cell while they are out of it, so that they have one
    // reference only and grow in place instead of being copied.
    const auto grow = [](QVariant& cell, const auto& change) {
        QByteArray bytes = cell.toByteArray();
        cell = QVariant();
        change(bytes);
        cell = QVariant(bytes);
    };
    qint64 at = 0;   // the offset of the next piece of the current row
    qint64 size = 0; // the size of the current row's longest binary value
    while (q.next()) {
        const qint64 offset = q.value(0).toLongLong();
        if (offset == 1) {
            if (rows.count > 0 && at <= size)
                broken(QStringLiteral("a row's pieces stopped short"));
            size = 0;
            for (int k = 0; k < int(binary.size()); ++k)
                size = std::max(size, q.value(1 + n + k).toLongLong());
            for (int i = 0; i < n; ++i) {
                QVariant& v = rows.cells.emplace_back(q.value(1 + i));
                // The driver hands a null column out as a typed null variant; keep it as an invalid one.
                if (v.isNull())
                    v = QVariant();
            }
            for (int k = 0; k < int(binary.size()); ++k) {
                QVariant& v = rows.cells[size_t(rows.count) * size_t(n) + size_t(binary[size_t(k)])];
                // Room for the whole value, filled by the pieces that follow.
                if (v.isValid())
                    grow(v, [&](QByteArray& bytes) { bytes.reserve(q.value(1 + n + k).toLongLong()); });
            }
            ++rows.count;
        } else {
            if (rows.count == 0 || offset != at)
                broken(QStringLiteral("a piece out of order"));
            for (int k = 0; k < int(binary.size()); ++k) {
                const QByteArray piece = q.value(1 + binary[size_t(k)]).toByteArray();
                if (piece.isEmpty())
                    continue;
                QVariant& v = rows.cells[size_t(rows.count - 1) * size_t(n) + size_t(binary[size_t(k)])];
                grow(v, [&](QByteArray& bytes) { bytes.append(piece); });
            }
        }
        at = offset + kPiece;
    }
    if (q.lastError().isValid())
        conn.raise(q.lastError(), sql);
    if (rows.count > 0 && at <= size)
        broken(QStringLiteral("the last row's pieces stopped short"));
    return rows;
}

namespace {

// Type numbers (pg_type.oid) read as numbers or dates; every other type is text.
constexpr Oid kBool = 16;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;
constexpr Oid kDate = 1082;
constexpr Oid kTimestamp = 1114;
constexpr Oid kTimestampTz = 1184;

// The bytes of a bytea value in the server's hex text form ("\x0a1b..."), appended.
void appendHex(QByteArray& out, const char* text, int length)
{
    if (length < 2 || text[0] != '\\' || text[1] != 'x') {
        // The old escape form; libpq decodes it.
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
        if (raw) {
            out.append(reinterpret_cast<const char*>(raw), qsizetype(n));
            PQfreemem(raw);
        }
        return;
    }
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c - 'A' + 10;
    };
    const qsizetype at = out.size();
    out.resize(at + (length - 2) / 2);
    char* dst = out.data() + at;
    for (int i = 2; i + 1 < length; i += 2)
        *dst++ = char((nibble(text[i]) << 4) | nibble(text[i + 1]));
}

// A whole number the wrapping query added (an offset or a size); 0 when null.
qint64 wholeNumber(const PGresult* row, int column)
{
    qint64 v = 0;
    const char* text = PQgetvalue(row, 0, column);
    std::from_chars(text, text + PQgetlength(row, 0, column), v);
    return v;
}

// One value of a result row handed to the sink in its type.
void give(RowSink& sink, int column, Oid type, const char* text, int length)
{
    switch (type) {
    case kBool:
        sink.variant(column, QVariant(length > 0 && text[0] == 't'));
        return;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        qint64 v = 0;
        if (std::from_chars(text, text + length, v).ec == std::errc()) {
            const int meta = type == kInt8 ? QMetaType::LongLong : type == kOid ? QMetaType::UInt : QMetaType::Int;
            sink.integer(column, v, meta);
            return;
        }
        break;
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        double v = 0;
        if (std::from_chars(text, text + length, v).ec == std::errc()) {
            sink.real(column, v);
            return;
        }
        const QByteArray word(text, length);
        if (word == "NaN")
            return sink.real(column, std::numeric_limits<double>::quiet_NaN());
        if (word == "Infinity")
            return sink.real(column, std::numeric_limits<double>::infinity());
        if (word == "-Infinity")
            return sink.real(column, -std::numeric_limits<double>::infinity());
        break;
    }
    case kDate:
        sink.variant(column, QVariant(QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate)));
        return;
    case kTimestamp:
    case kTimestampTz:
        sink.variant(column, QVariant(QDateTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs)));
        return;
    default:
        break;
    }
    sink.utf8(column, text, length);
}

} // namespace

bool selectInto(Connection& conn, const QString& sql, const QVariantList& params, RowSink& sink)
{
    QString body = sql.trimmed();
    while (body.endsWith(u';'))
        body = body.chopped(1).trimmed();
    if (!body.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        return false;
    Parameters p;
    if (!p.set(params))
        return false;
    int count = 0;
    const QByteArray text = numbered(sql, count);
    if (count != int(params.size()))
        return false;
    PGconn* c = requireHandle(conn, sql);
    discardPending(c);

    // The columns and their types, known once the server has parsed the query.
    {
        const Result r(PQprepare(c, kUnnamed, text.constData(), count, p.types.data()));
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            conn.raise(failure(c, r.get()), sql);
    }
    const Result described(PQdescribePrepared(c, kUnnamed));
    if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        conn.raise(failure(c, described.get()), sql);
    const int n = PQnfields(described.get());
    QStringList names;
    std::vector<Oid> types;
    std::vector<int> binary; // the binary columns
    for (int i = 0; i < n; ++i) {
        names.append(QString::fromUtf8(PQfname(described.get(), i)));
        types.push_back(PQftype(described.get(), i));
        if (types.back() == kBytea)
            binary.push_back(i);
    }
    sink.fields(names);

    // A query with binary columns is read as one result row per piece (see select()):
    // qm_at, the row's values, then the binary values' sizes. Rows come one at a time,
    // so that a piece at most is held here and the rows are stored while the server
    // still sends.
    const QByteArray statement = binary.empty() ? text : numbered(piecesQuery(body, n, binary), count);
    if (!PQsendQueryParams(c, statement.constData(), count, p.types.data(), p.values.data(), p.lengths.data(),
                           p.formats.data(), 0) ||
        !PQsetSingleRowMode(c))
        conn.raise(failure(c, nullptr), sql);

    const auto broken = [&](const QString& why) {
        discardPending(c);
        throw Error(ErrorCode::StatementFailed, why + QStringLiteral(" | ") + sql);
    };
    // Which binary column (its place in `binary`) each column is, -1 for the others.
    std::vector<int> pieceOf(size_t(n), -1);
    for (size_t k = 0; k < binary.size(); ++k)
        pieceOf[size_t(binary[k])] = int(k);
    // The binary values of the row being read, handed over once its last piece is in.
    std::vector<QByteArray> pending(binary.size());
    std::vector<bool> pendingNull(binary.size());
    bool rowOpen = false;
    const auto finishRow = [&] {
        for (size_t k = 0; k < binary.size(); ++k) {
            if (pendingNull[k])
                sink.null(binary[k]);
            else
                sink.bytes(binary[k], std::exchange(pending[k], QByteArray()));
        }
        sink.endRow();
        rowOpen = false;
    };
    qint64 at = 0;
    qint64 size = 0;
    for (;;) {
        const Result r(PQgetResult(c));
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            const QSqlError e = failure(c, r.get());
            discardPending(c);
            conn.raise(e, sql);
        }
        PGresult* row = r.get();
        if (binary.empty()) {
            const int tuples = PQntuples(row);
            for (int t = 0; t < tuples; ++t) {
                for (int i = 0; i < n; ++i) {
                    if (PQgetisnull(row, t, i))
                        sink.null(i);
                    else
                        give(sink, i, types[size_t(i)], PQgetvalue(row, t, i), PQgetlength(row, t, i));
                }
                sink.endRow();
            }
            continue;
        }
        if (status == PGRES_TUPLES_OK)
            continue; // the end of the rows
        const qint64 offset = wholeNumber(row, 0);
        if (offset == 1) {
            if (rowOpen) {
                if (at <= size)
                    broken(QStringLiteral("a row's pieces stopped short"));
                finishRow();
            }
            size = 0;
            for (int i = 0; i < n; ++i) {
                if (const int k = pieceOf[size_t(i)]; k >= 0) {
                    pendingNull[k] = PQgetisnull(row, 0, 1 + i);
                    pending[k] = QByteArray();
                    if (!pendingNull[k]) {
                        const qint64 total = wholeNumber(row, 1 + n + int(k));
                        size = std::max(size, total);
                        pending[k].reserve(total);
                        appendHex(pending[k], PQgetvalue(row, 0, 1 + i), PQgetlength(row, 0, 1 + i));
                    }
                } else if (PQgetisnull(row, 0, 1 + i)) {
                    sink.null(i);
                } else {
                    give(sink, i, types[size_t(i)], PQgetvalue(row, 0, 1 + i), PQgetlength(row, 0, 1 + i));
                }
            }
            rowOpen = true;
        } else {
            if (!rowOpen || offset != at)
                broken(QStringLiteral("a piece out of order"));
            for (size_t k = 0; k < binary.size(); ++k) {
                const int col = 1 + binary[k];
                if (!pendingNull[k] && !PQgetisnull(row, 0, col))
                    appendHex(pending[k], PQgetvalue(row, 0, col), PQgetlength(row, 0, col));
            }
        }
        at = offset + kPiece;
    }
    if (rowOpen) {
        if (at <= size)
            broken(QStringLiteral("the last row's pieces stopped short"));
        finishRow();
    }
    return true;
}

namespace {

// The copy's data goes to the server in pieces of about this size.
constexpr qsizetype kCopyPiece = qsizetype(256) * 1024;

// Whether `text` holds a character that COPY's text form writes escaped.
bool needsEscape(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\\' || u == u'\t' || u == u'\n' || u == u'\r';
    });
}

} // namespace

CopyIn::CopyIn(const Connection& conn, const QString& table, const QStringList& columns)
    : m_conn(conn), m_what(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))))
{
    m_pg = requireHandle(conn, m_what);
    discardPending(m_pg);
    const Result r(PQexec(m_pg, m_what.toUtf8().constData()));
    if (!r || PQresultStatus(r.get()) != PGRES_COPY_IN)
        conn.raise(failure(m_pg, r.get()), m_what);
    m_open = true;
    m_buffer.reserve(kCopyPiece + kCopyPiece / 4);
}

CopyIn::~CopyIn()
{
    if (!m_open)
        return;
    // The server ends the copy as failed: the transaction is aborted and keeps no row of it.
    PQputCopyEnd(m_pg, "the program stopped the copy");
    discardPending(m_pg);
}

void CopyIn::separate()
{
    if (m_rowOpen)
        m_buffer += '\t';
    m_rowOpen = true;
}

void CopyIn::add(QStringView text)
{
    separate();
    if (!needsEscape(text)) {
        m_buffer += text.toUtf8();
        return;
    }
    for (const char ch : text.toUtf8()) {
        switch (ch) {
        case '\\':
            m_buffer += "\\\\";
            break;
        case '\t':
            m_buffer += "\\t";
            break;
        case '\n':
            m_buffer += "\\n";
            break;
        case '\r':
            m_buffer += "\\r";
            break;
        default:
            m_buffer += ch;
        }
    }
}

void CopyIn::addNull()
{
    separate();
    m_buffer += "\\N";
}

void CopyIn::endRow()
{
    m_buffer += '\n';
    m_rowOpen = false;
    if (m_buffer.size() >= kCopyPiece)
        flush();
}

void CopyIn::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (PQputCopyData(m_pg, m_buffer.constData(), int(m_buffer.size())) != 1)
        m_conn.raise(failure(m_pg, nullptr), m_what);
    m_buffer.resize(0); // keeps its room for the next piece
}

qint64 CopyIn::finish()
{
    flush();
    m_open = false;
    if (PQputCopyEnd(m_pg, nullptr) != 1) {
        const QSqlError e = failure(m_pg, nullptr);
        discardPending(m_pg);
        m_conn.raise(e, m_what);
    }
    const Result r(PQgetResult(m_pg));
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        const QSqlError e = failure(m_pg, r.get());
        discardPending(m_pg);
        m_conn.raise(e, m_what);
    }
    const qint64 stored = QByteArray(PQcmdTuples(r.get())).toLongLong();
    discardPending(m_pg);
    return stored;
}

} // namespace qm::pg
