#pragma once

#include "data/Workbook.h"

#include <QList>
#include <QString>

#include <QVariantList>

#include <functional>

namespace qm {
class Connection;
class ProgressSink;
class Recordset;
} // namespace qm

namespace qm {

// How a column's values are written into the workbook.
enum class CellKind
{
    Text,   // always text, even when it is all digits (a 身份证号 keeps every digit)
    Number, // a number; a stored value that is not one is written as text
    Date,   // yyyy-mm-dd text becomes a date shown yyyy-mm-dd; anything else stays text
    // As the value is held: a number (by its type, never digits in a text) stays a
    // number, a date (or yyyy-mm-dd text) a date; anything else is the column's shown
    // text (ExportColumn::format) - for a grid written as it shows.
    AsHeld
};

// One column of a workbook written from chosen fields: the field it reads, the
// caption of its header cell, how its values are written, and for AsHeld the text
// a value that is neither number nor date shows as (empty: the value's own text).
struct ExportColumn
{
    QString field;
    QString caption;
    CellKind kind = CellKind::AsHeld;
    std::function<QString(const QVariant&)> format = {};
};

// The most rows a workbook sheet holds below its header row.
inline constexpr int kMaxExportRows = 1048575;

// The save dialog's filter for a workbook (qm::ui::FileDialog's form).
inline const QString kWorkbookFilter = QStringLiteral("Microsoft Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*");

// Writes every row of `rs` into a new workbook at `path`, on the sheet "Sheet1":
// the field names in row 1 ("黑体", bold, centred both ways), the rows below in
// the set's order, every cell of the table (empty ones too) inside a thin border.
// `kinds` gives each column's kind (missing ones are Text); texts are stored as
// qm::workbookText gives them. The workbook (qm::Workbook) replaces `path` only once
// it is complete, so a failure or a stop leaves no partial file and an existing
// file as it was. `progress` hears of the rows written, in batches of a thousand;
// returns false when it stopped the export. Raises qm::Error: FileWriteFailed when
// the path cannot take the file (a folder that is missing or not writable, a
// read-only file, a folder), WorkbookFailed when the workbook cannot be written (a
// full disk, a full device) or the set has more than kMaxExportRows rows.
bool ExportToExcel(const qm::Recordset& rs, const QString& path, const QList<CellKind>& kinds,
                   qm::ProgressSink* progress = nullptr);

// The same workbook from the rows of a query, each written as the database returns
// it (qm::streamRows), so that the memory stays small whatever the number of rows;
// `rows` is how many the query returns (qm::countRows, counted by the caller before
// anything is written), for the limit and the progress.
bool ExportToExcel(qm::Connection& conn, const QString& sql, const QVariantList& params, qint64 rows,
                   const QString& path, const QList<CellKind>& kinds, qm::ProgressSink* progress = nullptr);

// The same workbook through chosen columns: `columns` names the fields written, in
// their order, each under its own caption; fields of the set or the query that no
// column names are left out. The set's rows go in the order of `rows` (set rows;
// empty: the set's own order). Raises as above; a field no row has is a
// WorkbookFailed.
bool ExportToExcel(const qm::Recordset& rs, const QList<int>& rows, const QList<ExportColumn>& columns,
                   const QString& path, qm::ProgressSink* progress = nullptr);
bool ExportToExcel(qm::Connection& conn, const QString& sql, const QVariantList& params, qint64 rows,
                   const QList<ExportColumn>& columns, const QString& path, qm::ProgressSink* progress = nullptr);

} // namespace qm
