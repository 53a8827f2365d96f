#pragma once

#include <QByteArray>
#include <QString>

namespace qm {
class Recordset;
}

// Copying between a file (or memory) and the binary column of a result set's current row, in
// pieces of 100 bytes through the set's chunked read and append. Used for the
// students' photos and the archives' documents. A copy that lasts more than a
// moment shows its progress and may be cancelled. Neither routine catches
// failures: a file that cannot be opened, read or written, or a database failure,
// is raised as qm::Error for the caller's guard.
namespace qm::ui {

// Writes the column into the file at `path`, replacing what the file held. The
// bytes go to a temporary file beside it that takes the path's place only once it
// is complete, so a cancelled or failed copy leaves the path as it was (a device
// or other special file is written directly). A null or empty column returns at
// once and leaves the path untouched. True when the file was written; false for an
// empty column or when the user cancelled.
bool ColumnToFile(const QString& path, qm::Recordset& rs, const QString& column);

// The column's bytes, read in the same pieces; empty for a null or empty column.
QByteArray ColumnToBytes(qm::Recordset& rs, const QString& column);

// Reads the file at `path` into the column and stores the row. A missing or empty
// file shows the notice "<path>无内容或不存在!" and answers false; so does a copy the
// user cancelled, without a notice. The row is then neither changed nor stored
// (pending changes of other columns stay pending). True when the file was stored.
bool FileToColumn(const QString& path, qm::Recordset& rs, const QString& column);

// The size of the pieces.
inline constexpr int kTransferPiece = 100;

} // namespace qm::ui
