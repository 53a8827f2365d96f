#include "BinaryTransfer.h"

#include "Error.h"
#include "MessageBox.h"
#include "Recordset.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace Const {

namespace {

void writePiece(QFile& file, const QByteArray& piece, qint64 expected)
{
    if (piece.size() != expected)
        throw qm::Error(qm::ErrorCode::FileWriteFailed,
                        QStringLiteral("column shorter than its size: %1").arg(file.fileName()));
    if (file.write(piece) != piece.size())
        throw qm::Error(qm::ErrorCode::FileWriteFailed, file.fileName() + QStringLiteral(": ") + file.errorString());
}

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
    if (n <= 0)
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + file.errorString());
    // The short piece first, then the whole ones: the reads continue where the last
    // one stopped, so the file receives the bytes in their order.
    const qint64 rest = n % kTransferPiece;
    if (rest != 0)
        writePiece(file, rs.getChunk(column, int(rest)), rest);
    for (qint64 i = 0; i < n / kTransferPiece; ++i)
        writePiece(file, rs.getChunk(column, kTransferPiece), kTransferPiece);
    if (!file.flush())
        throw qm::Error(qm::ErrorCode::FileWriteFailed, path + QStringLiteral(": ") + file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw qm::Error(qm::ErrorCode::FileWriteFailed, path + QStringLiteral(": ") + file.errorString());
}

bool FileToColumn(const QString& path, qm::Recordset& rs, const QString& column)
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
        qm::ui::notice(QApplication::activeWindow(), path + QStringLiteral("无内容或不存在!"));
        return false;
    }
    rs.setNull(column);
    for (qint64 i = 0; i < length / kTransferPiece; ++i)
        rs.appendChunk(column, readPiece(file, kTransferPiece));
    if (const qint64 rest = length % kTransferPiece; rest != 0)
        rs.appendChunk(column, readPiece(file, rest));
    file.close();
    rs.update();
    return true;
}

} // namespace Const
