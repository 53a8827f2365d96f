#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace qm {
class Recordset;
}

namespace qm {

// How a column's values are written into the workbook.
enum class CellKind
{
    Text,   // always text, even when it is all digits (a 身份证号 keeps every digit)
    Number, // a number; a stored value that is not one is written as text
    Date    // yyyy-mm-dd text becomes a date shown yyyy-mm-dd; anything else stays text
};

// The most rows a workbook sheet holds below its header row.
inline constexpr int kMaxExportRows = 1048575;

// Told after every batch of rows written; answers false to stop the export.
using ExportProgress = std::function<bool(int written, int total)>;

// Writes every row of `rs` into a new workbook at `path`, on the sheet "Sheet1":
// the field names in row 1 ("黑体", bold, centred both ways), the rows below in
// the set's order, every cell of the table (empty ones too) inside a thin border.
// `kinds` gives each column's kind (missing ones are Text). The workbook is
// written beside `path` under a temporary name and put in its place only once it
// is complete, so a failure or a stop leaves no partial file and an existing file
// as it was. Returns false when `progress` stopped it. Raises qm::Error:
// FileWriteFailed when the path cannot take the file (a folder that is missing or
// not writable, a read-only file, something other than a file), WorkbookFailed
// when the workbook cannot be written (a full disk) or the set has more than
// kMaxExportRows rows.
bool ExportToExcel(const qm::Recordset& rs, const QString& path, const QList<CellKind>& kinds,
                   const ExportProgress& progress = {});

// A cell text as the workbook stores it: characters XML cannot hold (controls other
// than tab, line feed and carriage return) in the workbook's own escaped form
// "_xHHHH_", which spreadsheet programs show as the character, with an underscore
// that would start such a form escaped too; cut to the 32 767 characters a cell holds.
QString workbookText(const QString& text);

} // namespace qm
