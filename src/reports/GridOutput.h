#pragma once

#include "data/RecordsetModel.h"
#include "reports/ExportToExcel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QBoxLayout;
class QPagedPaintDevice;
class QWidget;

namespace qm {
class Connection;
class PagedQuery;
class ProgressSink;
} // namespace qm

namespace qm::ui {
class RecordGrid;
}

// A browser's grid printed as a table and written to a workbook, whole: every row
// it would show, in the order it shows them, under its captions, each value as the
// grid shows it. One routine for every grid that offers 打印 and 导出到Excel.
namespace qm::reports {

// What a grid shows, whole.
struct GridRows
{
    const qm::ui::RecordGrid* grid = nullptr;
    // A grid read a page at a time: every row its query finds, in the grid's order.
    // Null: the grid's set holds all its rows.
    const qm::PagedQuery* pages = nullptr;
    // Without a grid (a list whose entries stand for rows): the columns (caption,
    // field, width) and the statement that reads every row in the list's order.
    QList<qm::GridColumn> columns = {};
    qm::Connection* conn = nullptr;
    QString sql = {};
    QVariantList values = {};
};

// How many rows the grid shows, whole (a count for a paged grid, not a read).
qint64 gridRowCount(const GridRows& rows);

// The grid's columns as workbook columns: its captions, numbers and dates as such,
// other values as the grid shows them.
QList<qm::ExportColumn> gridExportColumns(const QList<qm::GridColumn>& columns);

// Writes the grid's rows into a workbook at `path` (qm::ExportToExcel: complete or
// not at all). False when `progress` stopped it. Raises qm::Error.
bool writeGridWorkbook(const GridRows& rows, const QString& path, qm::ProgressSink* progress = nullptr);

// The table a grid prints as: texts as shown, numbers right-aligned.
struct PrintedTable
{
    QString title;
    QStringList captions;
    QList<int> widths; // the grid's column widths, in pixels: their proportions on the page
    QList<QStringList> rows;
    QList<QList<bool>> numbers; // per cell: a number, right-aligned
};

// The grid's rows as printed; none when `progress` stopped the reading. Raises qm::Error.
std::optional<PrintedTable> readPrintedTable(const GridRows& rows, const QString& title,
                                             qm::ProgressSink* progress = nullptr);

// Paints the table onto `device` (not yet painted on): the title on the first page,
// the captions on top of every page, "第 1 页 共 3 页" below. Returns the pages
// painted. False from `progress` (told of the rows painted) stops it: 0 pages.
int paintPrintedTable(QPagedPaintDevice& device, const PrintedTable& table, qm::ProgressSink* progress = nullptr);

// The same pages as a PDF file (through FileReplace: complete or not at all). False
// when `progress` stopped it. Raises qm::Error.
bool writePrintedTablePdf(const QString& path, const PrintedTable& table, qm::ProgressSink* progress = nullptr);

// 打印: the print preview of the grid's rows (with printing and 导出PDF…). A grid
// without rows says 没有可打印的数据.
void printGrid(QWidget* parent, const GridRows& rows, const QString& title);
// 导出到Excel: asks for the file (named after `title`) and writes it, with the
// progress dialog and 取消, then says 导出成功！. A grid without rows says
// 没有可导出的数据; more rows than a sheet holds is said, not written.
void exportGrid(QWidget* parent, const GridRows& rows, const QString& title);

// Puts 打印 (cmdPrint) and 导出到Excel (cmdStuExport) into a window's row of
// buttons, before the button `before` (at the end when null), wired to printGrid
// and exportGrid with the rows and the title that `rows` and `title` give at the time. Called before
// qm::ui::setUpChildWindow, which gives them Ctrl+P and Ctrl+E and names the keys
// in their tooltips.
void addGridOutput(QWidget* window, QBoxLayout* buttons, QWidget* before, const std::function<GridRows()>& rows,
                   const std::function<QString()>& title);

} // namespace qm::reports
