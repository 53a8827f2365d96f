#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace qm {

class Connection;
class ProgressSink;
class Recordset;

// Copying between a file (or memory) and the binary column of a result set's
// current row, in pieces of 100 bytes through the set's chunked read and append.
// Used for the students' photos and the archives' documents. A copy tells
// `progress` (when given) how far it is, and stops when the user asks. Neither
// routine catches failures: a file that cannot be opened, read or written, or a
// database failure, is raised as qm::Error; neither shows anything.

enum class TransferResult
{
    Done,      // the whole copy was made
    NoContent, // nothing to copy: a null or empty column, a missing or empty file
    Cancelled  // the user stopped it; nothing changed
};

// Writes the column into the file at `path`, replacing what the file held, through
// a FileReplace: a cancelled or failed copy leaves the path as it was (a device or
// other special file is written directly); a symbolic link at the path is replaced,
// not followed. A path that cannot take the file (a missing or unwritable folder, a
// read-only file, a folder) raises FileOpenFailed, a failed write FileWriteFailed.
// A null or empty column returns NoContent at once and leaves the path untouched.
TransferResult ColumnToFile(const QString& path, Recordset& rs, const QString& column,
                            ProgressSink* progress = nullptr);

// The column's bytes, read in the same pieces; empty for a null or empty column.
QByteArray ColumnToBytes(Recordset& rs, const QString& column);

// Reads the file at `path` into the column and stores the row. A missing or empty
// file (NoContent) or a cancelled copy leaves the row neither changed nor stored
// (pending changes of other columns stay pending).
TransferResult FileToColumn(const QString& path, Recordset& rs, const QString& column,
                            ProgressSink* progress = nullptr);

// What FileToCell stored: the bytes' count and SHA-256, taken from the pieces as they
// were written (so they describe the stored value even if the file changes after).
struct StoredBytes
{
    qint64 size = 0;
    QByteArray sha256; // raw digest
};

// One row's binary column, the row found by its key.
struct BinaryCell
{
    QString table;
    QString column;
    QString keyColumn;
    QString key;
};

// The same two copies straight between a file and a table's binary column, holding
// a piece of a mebibyte at a time, never the value whole: on SQLite through the
// library's incremental blob I/O, on PostgreSQL the upload a piece per statement
// into a temporary table that one statement then puts together (the download reads
// in pieces into a result set, holding the value once).
// FileToCell stores the file, with `alongside` (column, value) in the same row
// write, inside the caller's transaction or else one of its own: a missing or empty
// file (NoContent), a cancelled or failed copy leave the row as it was (the caller
// rolls its transaction back unless the copy is Done). A row that is not there raises
// RowNotFound. `stored`, when given, receives the size and digest of a Done copy.
TransferResult FileToCell(Connection& conn, const BinaryCell& cell, const QString& path,
                          const QList<QPair<QString, QVariant>>& alongside = {}, ProgressSink* progress = nullptr,
                          StoredBytes* stored = nullptr);
// CellToFile writes the value into the file at `path` as ColumnToFile does; a null
// or empty value, or no such row, returns NoContent.
TransferResult CellToFile(Connection& conn, const BinaryCell& cell, const QString& path,
                          ProgressSink* progress = nullptr);

// The notice for a file with nothing to store: "<path>无内容或不存在!".
QString noContentNotice(const QString& path);

// The size of the pieces.
inline constexpr int kTransferPiece = 100;

} // namespace qm
