#pragma once

#include <QByteArray>
#include <QString>

namespace qm {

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

// The notice for a file with nothing to store: "<path>无内容或不存在!".
QString noContentNotice(const QString& path);

// The size of the pieces.
inline constexpr int kTransferPiece = 100;

} // namespace qm
