/*
 * Copies a binary column to a file or into memory, and a file into a column, in pieces of
 * kTransferPiece bytes. Each piece is checked against the length expected of it, so a short read
 * or write raises an error instead of passing for a complete copy. Reading a column leaves the row
 * alone; FileToColumn() changes the column and then stores the row.
 */
#include "BinaryTransfer.h"

#include "Error.h"
#include "MessageBox.h"
#include "Recordset.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace Const {

namespace {

// Hands the column's bytes to `put` in the transfer pieces: the short piece first,
// then the whole ones. The reads continue where the last one stopped, so `put`
// receives the bytes in their order.
template <typename Put> void readPieces(qm::Recordset& rs, const QString& column, qint64 n, Put put)
{
    const auto next = [&](qint64 expected) {
        const QByteArray piece = rs.getChunk(column, int(expected));
        if (piece.size() != expected)
            throw qm::Error(qm::ErrorCode::FileWriteFailed,
                            QStringLiteral("column %1 shorter than its size").arg(column));
        put(piece);
    };
    // 250 bytes arrive as 50, 100 and 100; for 200 the remainder is 0 and the short piece is
    // skipped, as asking for zero bytes would serve nothing.
    if (const qint64 rest = n % kTransferPiece; rest != 0)
        next(rest);
    for (qint64 i = 0; i < n / kTransferPiece; ++i)
        next(kTransferPiece);
}

// The caller works out the size from the file's length, so fewer bytes mean a read error or a file
// that shrank meanwhile.
QByteArray readPiece(QFile& file, qint64 size)
{
    const QByteArray piece = file.read(size);
    if (piece.size() != size)
        throw qm::Error(qm::ErrorCode::FileReadFailed, file.fileName() + QStringLiteral(": ") + file.errorString());
    return piece;
}

} // namespace

void ColumnToFile(const QString& path, qm::Recordset& rs, const QString& column)
{
    const qint64 n = rs.actualSize(column);
    // Must come before the open, which truncates: a null or empty column leaves an existing file
    // as it was.
    if (n <= 0)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + file.errorString());
    readPieces(rs, column, n, [&](const QByteArray& piece) {
        if (file.write(piece) != piece.size())
            throw qm::Error(qm::ErrorCode::FileWriteFailed, path + QStringLiteral(": ") + file.errorString());
    });
    // QFile buffers its writes, so a successful write() may not have reached the disk yet; a full
    // disk can first show up here.
    if (!file.flush())
        throw qm::Error(qm::ErrorCode::FileWriteFailed, path + QStringLiteral(": ") + file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw qm::Error(qm::ErrorCode::FileWriteFailed, path + QStringLiteral(": ") + file.errorString());
}

QByteArray ColumnToBytes(qm::Recordset& rs, const QString& column)
{
    const qint64 n = rs.actualSize(column);
    QByteArray bytes;
    if (n <= 0)
        return bytes;
    bytes.reserve(n);
    readPieces(rs, column, n, [&](const QByteArray& piece) { bytes.append(piece); });
    return bytes;
}

bool FileToColumn(const QString& path, qm::Recordset& rs, const QString& column)
{
    QFile file(path);
    qint64 length = 0;
    // A missing file keeps length 0 and so shares the notice with an empty one.
    if (QFileInfo::exists(path)) {
        if (!file.open(QIODevice::ReadOnly))
            throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + file.errorString());
        length = file.size();
    }
    if (length == 0) {
        file.close();
        qm::ui::notice(QApplication::activeWindow(), path + QStringLiteral("无内容或不存在!"));
        return false;
    }
    // Clears the old value so that the appended pieces do not follow it. Here the whole pieces go
    // first and the remainder last: 250 bytes are appended as 100, 100 and 50.
    rs.setNull(column);
    for (qint64 i = 0; i < length / kTransferPiece; ++i)
        rs.appendChunk(column, readPiece(file, kTransferPiece));
    if (const qint64 rest = length % kTransferPiece; rest != 0)
        rs.appendChunk(column, readPiece(file, rest));
    file.close();
    // Reached only after the last piece was appended, so a failed read never stores a half-filled
    // column.
    rs.update();
    return true;
}

} // namespace Const
