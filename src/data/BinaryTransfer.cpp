#include "data/BinaryTransfer.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/FileReplace.h"
#include "data/Progress.h"
#include "data/Recordset.h"
#include "data/SqliteDirect.h"
#include "data/Transaction.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <optional>

#include <fcntl.h>

namespace qm {

namespace {

// Hands the column's bytes to `put` in the transfer pieces: the short piece first,
// then the whole ones. The reads continue where the last one stopped, so `put`
// receives the bytes in their order. `more(done)` is asked after every piece;
// false stops the reading (the user cancelled) and is returned.
template <typename Put, typename More>
bool readPieces(qm::Recordset& rs, const QString& column, qint64 n, Put put, More more)
{
    qint64 done = 0;
    const auto next = [&](qint64 expected) {
        const QByteArray piece = rs.getChunk(column, int(expected));
        if (piece.size() != expected)
            throw qm::Error(qm::ErrorCode::FileWriteFailed,
                            QStringLiteral("column %1 shorter than its size").arg(column));
        put(piece);
        done += expected;
        return more(done);
    };
    if (const qint64 rest = n % kTransferPiece; rest != 0 && !next(rest))
        return false;
    for (qint64 i = 0; i < n / kTransferPiece; ++i)
        if (!next(kTransferPiece))
            return false;
    return true;
}

QByteArray readPiece(QFile& file, qint64 size)
{
    const QByteArray piece = file.read(size);
    if (piece.size() != size)
        throw qm::Error(qm::ErrorCode::FileReadFailed, file.fileName() + QStringLiteral(": ") + file.errorString());
    return piece;
}

} // namespace

QString noContentNotice(const QString& path)
{
    return path + QStringLiteral("无内容或不存在!");
}

TransferResult ColumnToFile(const QString& path, qm::Recordset& rs, const QString& column, ProgressSink* sink)
{
    const qint64 n = rs.actualSize(column);
    if (n <= 0)
        return TransferResult::NoContent;
    FileReplace out(path, ErrorCode::FileOpenFailed);
    QIODevice& file = out.device();

    Progress progress(sink, QStringLiteral("正在写入文件 %1 …").arg(QFileInfo(path).fileName()), n);
    const bool complete = readPieces(
        rs, column, n,
        [&](const QByteArray& piece) {
            if (file.write(piece) != piece.size())
                out.writeFailed();
        },
        [&](qint64 done) { return progress.advance(done); });
    if (!complete) {
        out.cancel(); // the path keeps what it held
        return TransferResult::Cancelled;
    }
    out.commit();
    return TransferResult::Done;
}

QByteArray ColumnToBytes(qm::Recordset& rs, const QString& column)
{
    const qint64 n = rs.actualSize(column);
    QByteArray bytes;
    if (n <= 0)
        return bytes;
    bytes.reserve(n);
    readPieces(
        rs, column, n, [&](const QByteArray& piece) { bytes.append(piece); }, [](qint64) { return true; });
    return bytes;
}

TransferResult FileToColumn(const QString& path, qm::Recordset& rs, const QString& column, ProgressSink* sink)
{
    QFile file(path);
    qint64 length = 0;
    if (QFileInfo::exists(path)) {
        if (!file.open(QIODevice::ReadOnly))
            throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + file.errorString());
        length = file.size();
    }
    if (length == 0) {
        file.close();
        return TransferResult::NoContent;
    }
    // The column's value before the copy, to put back when the copy does not complete.
    const QVariant before = rs.value(column);
    const bool wasPending = rs.editPending();
    const auto putBack = [&] {
        if (wasPending)
            rs.setValue(column, before);
        else
            rs.cancelUpdate();
    };
    try {
        Progress progress(sink, QStringLiteral("正在读取文件 %1 …").arg(QFileInfo(path).fileName()), length);
        rs.setNull(column);
        qint64 done = 0;
        const auto append = [&](qint64 size) {
            rs.appendChunk(column, readPiece(file, size));
            done += size;
            return progress.advance(done);
        };
        bool complete = true;
        for (qint64 i = 0; complete && i < length / kTransferPiece; ++i)
            complete = append(kTransferPiece);
        if (const qint64 rest = length % kTransferPiece; complete && rest != 0)
            complete = append(rest);
        file.close();
        if (!complete) {
            putBack();
            return TransferResult::Cancelled;
        }
    } catch (...) {
        putBack();
        throw;
    }
    rs.update();
    return TransferResult::Done;
}

namespace {

constexpr qint64 kBlobPiece = qint64(1024) * 1024;

// A file of known size being written: its room is taken at once (the file system
// allocates it in one go rather than as the writes come), and what is written goes
// on to the disk while the copy goes on, so that the fsync of the commit finds little
// left to do. Both are hints: where the system refuses them (a device written in
// place, a file system without fallocate) the writes go on as usual, and a write
// that fails still fails the copy. The room is taken past the file's end, so a copy
// that stops leaves no zeros as content (and its file is removed anyway).
class WriteBehind final
{
public:
    WriteBehind(int fd, qint64 size) : m_fd(fd)
    {
        if (m_fd >= 0)
            ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
    }
    // `done` bytes from the start have been written.
    void written(qint64 done)
    {
        if (m_fd < 0 || done - m_started < kWindow)
            return;
        ::sync_file_range(m_fd, off_t(m_started), off_t(done - m_started), SYNC_FILE_RANGE_WRITE);
        m_started = done;
    }

private:
    static constexpr qint64 kWindow = qint64(8) * 1024 * 1024;
    int m_fd;
    qint64 m_started = 0;
};

// The rowid of the row (SQLite's handle on a blob), none when there is no such row.
std::optional<qint64> rowidOf(Connection& conn, const BinaryCell& cell)
{
    QSqlQuery q =
        conn.query(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?").arg(cell.table, cell.keyColumn), {cell.key});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

QString setsOf(const QList<QPair<QString, QVariant>>& alongside, QVariantList& values)
{
    QString sets;
    for (const auto& [column, value] : alongside) {
        sets += QStringLiteral(", ") + column + QStringLiteral(" = ?");
        values << value;
    }
    return sets;
}

// PostgreSQL: the file goes to the server a piece per statement into a temporary
// table of this transaction, and one statement puts the pieces together into the
// column (with the other columns), so that the program holds a piece at a time and
// never the value whole. False when the progress stopped it.
bool piecesToCell(Connection& conn, const BinaryCell& cell, QFile& file, qint64 length,
                  const QList<QPair<QString, QVariant>>& alongside, ProgressSink* sink, QCryptographicHash& hash)
{
    conn.execute(QStringLiteral("CREATE TEMPORARY TABLE qm_pieces (n INTEGER NOT NULL, piece BYTEA NOT NULL) "
                                "ON COMMIT DROP"));
    Progress progress(sink, QStringLiteral("正在读取文件 %1 …").arg(QFileInfo(file.fileName()).fileName()), length);
    int n = 0;
    for (qint64 done = 0; done < length;) {
        const QByteArray piece = readPiece(file, std::min(kBlobPiece, length - done));
        hash.addData(piece);
        conn.execute(QStringLiteral("INSERT INTO qm_pieces (n, piece) VALUES (?, ?)"), {n++, piece});
        done += piece.size();
        if (!progress.advance(done))
            return false;
    }
    QVariantList values;
    const QString sets = setsOf(alongside, values);
    values << cell.key;
    if (conn.execute(QStringLiteral("UPDATE %1 SET %2 = (SELECT string_agg(piece, ''::bytea ORDER BY n) FROM "
                                    "qm_pieces)%3 WHERE %4 = ?")
                         .arg(cell.table, cell.column, sets, cell.keyColumn),
                     values) == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 for its %3").arg(cell.table, cell.key, cell.column));
    return true;
}

} // namespace

TransferResult FileToCell(Connection& conn, const BinaryCell& cell, const QString& path,
                          const QList<QPair<QString, QVariant>>& alongside, ProgressSink* sink, StoredBytes* stored)
{
    QFile file(path);
    qint64 length = 0;
    if (QFileInfo::exists(path)) {
        if (!file.open(QIODevice::ReadOnly))
            throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + file.errorString());
        length = file.size();
    }
    if (length == 0)
        return TransferResult::NoContent;

    // The caller's transaction when it holds one (it commits the copy with what goes
    // with it), otherwise one of its own.
    std::optional<Transaction> own;
    if (!conn.inTransaction())
        own.emplace(conn);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto done = [&] {
        file.close();
        if (stored)
            *stored = StoredBytes{length, hash.result()};
        if (own)
            own->commit();
        return TransferResult::Done;
    };
    if (conn.backend() == Backend::PostgreSQL) {
        if (!piecesToCell(conn, cell, file, length, alongside, sink, hash))
            return TransferResult::Cancelled; // the transaction rolls back
        return done();
    }
    // Room of the file's size first (with the other columns in the same write), then
    // the bytes piece by piece into it; a stop rolls both back. SQLite keeps the
    // zeroblob as a count of zeros only when it ends the row, as the photo and (from
    // schema version 2) the archives' document do; a column holding data after it
    // would make the statement write the zeros out in memory, the value's size.
    QString sets = cell.column + QStringLiteral(" = zeroblob(?)");
    QVariantList values{length};
    for (const auto& [column, value] : alongside) {
        sets += QStringLiteral(", ") + column + QStringLiteral(" = ?");
        values << value;
    }
    values << cell.key;
    if (conn.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(cell.table, sets, cell.keyColumn), values) ==
        0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 for its %3").arg(cell.table, cell.key, cell.column));
    const std::optional<qint64> rowid = rowidOf(conn, cell);
    if (!rowid)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 for its %3").arg(cell.table, cell.key, cell.column));
    {
        sqlite::Blob blob(conn, cell.table, cell.column, *rowid, true);
        Progress progress(sink, QStringLiteral("正在读取文件 %1 …").arg(QFileInfo(path).fileName()), length);
        QByteArray piece;
        for (qint64 written = 0; written < length;) {
            piece = readPiece(file, std::min(kBlobPiece, length - written));
            hash.addData(piece);
            blob.write(piece.constData(), int(piece.size()), written);
            written += piece.size();
            if (!progress.advance(written))
                return TransferResult::Cancelled; // the transaction rolls back
        }
    }
    return done();
}

TransferResult CellToFile(Connection& conn, const BinaryCell& cell, const QString& path, ProgressSink* sink)
{
    if (conn.backend() == Backend::PostgreSQL) {
        // The result set reads the value in pieces and holds it once.
        Recordset rs;
        rs.open(conn, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?").arg(cell.keyColumn, cell.column, cell.table),
                {cell.key});
        if (rs.recordCount() == 0)
            return TransferResult::NoContent;
        return ColumnToFile(path, rs, cell.column, sink);
    }
    // typeof() reads the record header only, never the value itself.
    QSqlQuery q = conn.query(QStringLiteral("SELECT rowid, typeof(%1) = 'null' FROM %2 WHERE %3 = ?")
                                 .arg(cell.column, cell.table, cell.keyColumn),
                             {cell.key});
    if (!q.next() || q.value(1).toBool())
        return TransferResult::NoContent;
    const qint64 rowid = q.value(0).toLongLong();
    q.finish();
    sqlite::Blob blob(conn, cell.table, cell.column, rowid, false);
    const qint64 n = blob.size();
    if (n <= 0)
        return TransferResult::NoContent;
    FileReplace out(path, ErrorCode::FileOpenFailed);
    auto& file = static_cast<QFileDevice&>(out.device());
    WriteBehind behind(file.handle(), n);
    Progress progress(sink, QStringLiteral("正在写入文件 %1 …").arg(QFileInfo(path).fileName()), n);
    QByteArray piece(int(std::min(kBlobPiece, n)), Qt::Uninitialized);
    for (qint64 done = 0; done < n;) {
        const int size = int(std::min(kBlobPiece, n - done));
        blob.read(piece.data(), size, done);
        if (file.write(piece.constData(), size) != size)
            out.writeFailed();
        done += size;
        behind.written(done);
        if (!progress.advance(done)) {
            out.cancel(); // the path keeps what it held
            return TransferResult::Cancelled;
        }
    }
    out.commit();
    return TransferResult::Done;
}

} // namespace qm
