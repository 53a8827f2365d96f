/*
 * Turns a loaded grid, a paged grid or a bare statement into printed pages, a PDF or a workbook.
 * Printing first reads the rows into a PrintedTable of finished texts and the painter then works
 * from that alone, so the preview can repaint and the PDF can be written without another read. The
 * workbook skips that table: the statement or the set goes straight to qm::ExportToExcel. Printing
 * and exporting from a window both count the rows first and end with a notice when there are none.
 * A progress sink can stop the reading, painting or writing, which comes back as an empty, zero or
 * false result.
 */
#include "reports/GridOutput.h"

#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "controls/RecordGrid.h"
#include "controls/Twips.h"
#include "data/Error.h"
#include "data/FileReplace.h"
#include "data/PagedQuery.h"
#include "data/Progress.h"
#include "data/Recordset.h"
#include "data/RecordsetModel.h"
#include "reports/PrintPreview.h"
#include "reports/RegistrationForm.h"
#include "session/Guard.h"

#include <QBoxLayout>
#include <QDate>
#include <QIODevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QToolButton>

#include <numeric>

namespace qm::reports {

namespace {

// Grids wider than this (pixels at the screen's size) print across the page.
constexpr int kPortraitWidth = 720;
// Rows between two reports of the progress.
constexpr int kProgressStep = 500;

// The grid's set with every row it shows, and their order: the set itself, or for
// a paged grid every row of its query read into `whole`.
struct WholeSet
{
    // Points at the caller's `whole` or at the grid's own set, so it must not outlive either. Null
    // when the paged query or the grid's set is not open.
    const qm::Recordset* rs = nullptr;
    QList<int> order; // set rows in the grid's order; empty: the set's own
};

// The reference leads into the grid's model or into `rows`, so it is good only while that object
// lives.
const QList<qm::GridColumn>& columnsOf(const GridRows& rows)
{
    return rows.grid ? rows.grid->recordsetModel()->columns() : rows.columns;
}

// A statement or a paged query is read into `whole`, which belongs to the caller because the
// returned pointer refers to it. Their SQL already gives the order, so `order` stays empty. A
// loaded grid is not copied and leaves `whole` unused.
WholeSet wholeSet(const GridRows& rows, qm::Recordset& whole)
{
    if (!rows.grid) {
        whole.open(*rows.conn, rows.sql, rows.values);
        return {&whole, {}};
    }
    if (rows.pages) {
        if (!rows.pages->isOpen())
            return {};
        whole.open(*rows.pages->connection(), rows.pages->wholeSql(), rows.pages->values());
        return {&whole, {}};
    }
    const qm::Recordset* rs = rows.grid->recordset();
    if (!rs || !rs->isOpen())
        return {};
    WholeSet set{rs, {}};
    const qm::RecordsetModel* model = rows.grid->recordsetModel();
    // Only a sorted grid needs a mapping from shown row to set row. If it shows set rows 2, 0, 1,
    // the order becomes {2, 0, 1}, and readers take row order.at(r) at position r.
    if (model->sortColumn() >= 0)
        for (int r = 0; r < model->rowCount(); ++r)
            set.order.append(model->setRow(r));
    return set;
}

QString safeFileName(QString name)
{
    // These nine characters are not allowed in Windows file names. Each becomes one underscore, so
    // "A/B: C" gives "A_B_ C". The blank test comes afterwards, so a title of spaces falls back to
    // the fixed name, while "/" stays as "_".
    for (const QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        name.replace(c, u'_');
    return name.trimmed().isEmpty() ? QStringLiteral("导出") : name.trimmed();
}

QFont tableFont(double points, bool bold)
{
    QFont font(registrationFontFamily());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A width sum of 720 still prints upright, 721 turns the page. Must run before a painter starts on
// the device, because paintPrintedTable measures its columns and rows from the page set here.
void preparePrinter(QPagedPaintDevice& device, const PrintedTable& table)
{
    const int width = std::accumulate(table.widths.begin(), table.widths.end(), 0);
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     width > kPortraitWidth ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

} // namespace

// A paged query or a set that is not open counts as 0, so printGrid and exportGrid answer with
// their notice instead of an error.
qint64 gridRowCount(const GridRows& rows)
{
    if (!rows.grid)
        return qm::countRows(*rows.conn, rows.sql, rows.values);
    if (rows.pages)
        return rows.pages->isOpen() ? rows.pages->count() : 0;
    const qm::Recordset* rs = rows.grid->recordset();
    return rs && rs->isOpen() ? rs->recordCount() : 0;
}

QList<qm::ExportColumn> gridExportColumns(const QList<qm::GridColumn>& columns)
{
    QList<qm::ExportColumn> out;
    for (const qm::GridColumn& c : columns)
        out.append({c.field, c.caption, qm::CellKind::AsHeld, c.format});
    return out;
}

bool writeGridWorkbook(const GridRows& rows, const QString& path, qm::ProgressSink* progress)
{
    const QList<qm::ExportColumn> columns = gridExportColumns(columnsOf(rows));
    // Streamed as the database returns them: the memory stays small whatever the count.
    if (!rows.grid)
        return qm::ExportToExcel(*rows.conn, rows.sql, rows.values, gridRowCount(rows), columns, path, progress);
    if (rows.pages) {
        const qint64 count = gridRowCount(rows);
        return qm::ExportToExcel(*rows.pages->connection(), rows.pages->wholeSql(), rows.pages->values(), count,
                                 columns, path, progress);
    }
    // Only a grid with its own loaded set gets this far, so `whole` stays empty and the pointer is
    // the grid's set.
    qm::Recordset whole;
    const WholeSet set = wholeSet(rows, whole);
    // A closed set is an error here, while readPrintedTable answers it with a table that has
    // captions but no rows.
    if (!set.rs)
        throw qm::Error(qm::ErrorCode::RecordsetClosed);
    return qm::ExportToExcel(*set.rs, set.order, columns, path, progress);
}

// Finds each column's field once, then turns every row into texts and number flags in the shown
// order. `rows` and `numbers` grow together, and captions, widths and each row have one entry per
// column; paintPrintedTable indexes them on that understanding.
std::optional<PrintedTable> readPrintedTable(const GridRows& rows, const QString& title, qm::ProgressSink* sink)
{
    PrintedTable table;
    table.title = title;
    const QList<qm::GridColumn>& columns = columnsOf(rows);
    for (int c = 0; c < int(columns.size()); ++c) {
        table.captions << columns.at(c).caption;
        // Without a grid the twips are converted to pixels, so both sources can be measured
        // against kPortraitWidth.
        table.widths << (rows.grid ? rows.grid->columnWidth(c) : qm::ui::twips(columns.at(c).widthTwips));
    }
    qm::Recordset whole;
    const WholeSet set = wholeSet(rows, whole);
    if (!set.rs)
        return table;
    QList<int> fields;
    for (const qm::GridColumn& c : columns)
        fields << set.rs->fieldIndex(c.field);
    const int count = set.order.isEmpty() ? set.rs->recordCount() : int(set.order.size());
    qm::Progress progress(sink, QStringLiteral("正在准备打印……"), count, kProgressStep);
    for (int r = 0; r < count; ++r) {
        const int row = set.order.isEmpty() ? r : set.order.at(r);
        QStringList texts;
        QList<bool> numbers;
        for (int c = 0; c < int(columns.size()); ++c) {
            const int field = fields.at(c);
            // A column whose field the set does not have gets index below 0 and prints as blank
            // cells.
            const QVariant v = field < 0 ? QVariant() : set.rs->valueAt(row, field);
            const bool empty = !v.isValid() || v.isNull();
            const auto& format = columns.at(c).format;
            // Empty values are settled first, so a column's format function is not called with a
            // null.
            texts << (empty ? QString() : format ? format(v) : set.rs->textAt(row, field));
            numbers << qm::isNumberValue(v);
        }
        table.rows << texts;
        table.numbers << numbers;
        // The sink hears the number of finished rows. A stop drops the partial table, and nullopt
        // keeps that apart from a table without rows.
        if (!progress.advance(r + 1))
            return std::nullopt;
    }
    return table;
}

// The foot of page one already names the total, so the page count is worked out before anything is
// drawn. That is possible because every row has the same height and long texts are cut, not
// wrapped.
int paintPrintedTable(QPagedPaintDevice& device, const PrintedTable& table, qm::ProgressSink* sink)
{
    QPainter p(&device);
    // Raised rather than returned as 0, since 0 pages stands for a stop by the progress.
    if (!p.isActive())
        throw qm::Error(qm::ErrorCode::FileWriteFailed, QStringLiteral("the page cannot be painted"));
    const QRect page = p.viewport();
    const QFont titleFont = tableFont(14, true);
    const QFont headerFont = tableFont(9, true);
    const QFont cellFont = tableFont(9, false);
    const QFontMetrics cellMetrics(cellFont, &device);
    const int rowHeight = cellMetrics.height() * 3 / 2;
    const int titleHeight = QFontMetrics(titleFont, &device).height() * 2;
    const int footHeight = cellMetrics.height() * 2;
    const int pad = cellMetrics.averageCharWidth() / 2 + 1;

    // The columns keep the grid's proportions across the page's width.
    const int total = qMax(1, std::accumulate(table.widths.begin(), table.widths.end(), 0));
    // Holds the columns' edges, one more than there are columns. Each edge comes from the running
    // sum, not from adding rounded widths, so rounding errors do not pile up: widths 100, 200, 100
    // on a page 1000 wide give 0, 250, 750, 1000. The product is taken in 64 bits because dots
    // times pixels can pass the int range.
    QList<int> left{page.left()};
    for (int c = 0; c < int(table.widths.size()); ++c)
        left << page.left() + int(qint64(page.width()) *
                                  std::accumulate(table.widths.begin(), table.widths.begin() + c + 1, 0) / total);
    // The first page loses the title's height as well. At least one row per page is assumed even
    // on a tiny page; a zero in laterRows would divide by zero in the page count.
    const int firstRows = qMax(1, (page.height() - titleHeight - rowHeight - footHeight) / rowHeight);
    const int laterRows = qMax(1, (page.height() - rowHeight - footHeight) / rowHeight);
    const int rows = int(table.rows.size());
    // Rounds the remaining rows up to full pages. With 30 rows on the first page and 34 on later
    // ones, 64 rows give 1 + 67 / 34 = 2 pages and 65 rows give 1 + 68 / 34 = 3. No rows still
    // make one page.
    const int pages = rows <= firstRows ? 1 : 1 + (rows - firstRows + laterRows - 1) / laterRows;

    // Draws with the font set on the painter at the time, and measures the cut with the same font,
    // so the caller chooses the font first.
    const auto cell = [&](int column, int top, const QString& text, int alignment) {
        const QRect box(left.at(column), top, left.at(column + 1) - left.at(column), rowHeight);
        p.drawRect(box);
        const QRect inner = box.adjusted(pad, 0, -pad, 0);
        p.drawText(inner, alignment | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
    };
    const auto header = [&](int top) {
        p.setFont(headerFont);
        for (int c = 0; c < int(table.captions.size()); ++c)
            cell(c, top, table.captions.at(c), Qt::AlignHCenter);
        // The rows drawn after a header rely on the cell font being set again here.
        p.setFont(cellFont);
    };
    const auto foot = [&](int number) {
        p.setFont(cellFont);
        p.drawText(QRect(page.left(), page.bottom() - footHeight, page.width(), footHeight), Qt::AlignCenter,
                   QStringLiteral("第 %1 页 共 %2 页").arg(number).arg(pages));
    };

    qm::Progress progress(sink, QStringLiteral("正在生成打印页……"), rows, kProgressStep);
    p.setFont(titleFont);
    p.drawText(QRect(page.left(), page.top(), page.width(), titleHeight), Qt::AlignCenter, table.title);
    int top = page.top() + titleHeight;
    header(top);
    top += rowHeight;
    int number = 1;
    int onPage = 0;
    for (int r = 0; r < rows; ++r) {
        // Tested before a row is drawn, so a last page that is exactly full is not followed by an
        // empty one. The foot must be painted before newPage, while its page is still current.
        if (onPage == (number == 1 ? firstRows : laterRows)) {
            foot(number);
            device.newPage();
            ++number;
            onPage = 0;
            top = page.top();
            header(top);
            top += rowHeight;
        }
        const QStringList& texts = table.rows.at(r);
        // Texts beyond the last column edge are left out, and a missing number flag reads as
        // false, which aligns left.
        for (int c = 0; c < int(texts.size()) && c + 1 < int(left.size()); ++c)
            cell(c, top, texts.at(c), table.numbers.at(r).value(c) ? Qt::AlignRight : Qt::AlignLeft);
        top += rowHeight;
        ++onPage;
        // A finished table has at least one page, so 0 cannot be mistaken for a result.
        if (!progress.advance(r + 1))
            return 0;
    }
    foot(number);
    return number;
}

bool writePrintedTablePdf(const QString& path, const PrintedTable& table, qm::ProgressSink* progress)
{
    qm::FileReplace out(path);
    QIODevice& file = out.device();
    {
        // The writer has its own block so that it is gone before the file is checked and
        // committed.
        QPdfWriter pdf(&file);
        // Has to be set before painting: the page's size in dots and the font metrics follow from
        // it.
        pdf.setResolution(300);
        pdf.setTitle(table.title);
        pdf.setCreator(QStringLiteral("Quillmere"));
        preparePrinter(pdf, table);
        if (paintPrintedTable(pdf, table, progress) == 0)
            return false; // the file goes with `out`
    }
    // Painting returns its page count even if the device took no bytes, so the position is checked
    // before the commit.
    if (file.pos() == 0)
        throw qm::Error(qm::ErrorCode::FileWriteFailed, QStringLiteral("nothing was written to %1").arg(path));
    out.commit();
    return true;
}

void printGrid(QWidget* parent, const GridRows& rows, const QString& title)
{
    const std::optional<qint64> count = qm::ui::guarded(parent, [&] { return gridRowCount(rows); });
    if (!count)
        return;
    if (*count == 0) {
        qm::ui::notice(parent, QStringLiteral("没有可打印的数据"));
        return;
    }
    // Outlives the block below, whose progress dialog has to close before the preview opens with
    // one of its own.
    std::optional<PrintedTable> table;
    {
        qm::ui::ProgressDialog progress(parent);
        // Two different ends: the guard returns false after a failure, and an empty table means
        // the reading was stopped.
        if (!qm::ui::guard(parent, [&] { table = readPrintedTable(rows, title, &progress); }) || !table)
            return;
    }
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(printer, *table);
    printer.setDocName(title);
    // The lambdas hold `table` and `title` by reference. This works because showPrintPreview
    // returns only after its dialog has closed.
    showPrintPreview(parent, printer,
                     {title, QStringLiteral("GridPrintPreview"), safeFileName(title) + QStringLiteral(".pdf"),
                      [&](QPrinter& p, qm::ui::ProgressDialog& progress) { paintPrintedTable(p, *table, &progress); },
                      [&](const QString& path, qm::ui::ProgressDialog& progress) {
                          return writePrintedTablePdf(path, *table, &progress);
                      }});
}

void exportGrid(QWidget* parent, const GridRows& rows, const QString& title)
{
    const std::optional<qint64> count = qm::ui::guarded(parent, [&] { return gridRowCount(rows); });
    if (!count)
        return;
    if (*count == 0) {
        qm::ui::notice(parent, QStringLiteral("没有可导出的数据"));
        return;
    }
    // Checked before the file dialog, so no name is asked for in vain. Exactly kMaxExportRows rows
    // still pass.
    if (*count > qm::kMaxExportRows) {
        qm::ui::notice(parent, QStringLiteral("导出的数据超过%1行，无法导出").arg(qm::kMaxExportRows));
        return;
    }
    qm::ui::FileDialog files;
    files.setDialogTitle(QStringLiteral("导出到Excel"));
    files.setFilter(kWorkbookFilter);
    files.setDefaultExt(QStringLiteral("xlsx"));
    files.setFileName(safeFileName(title) + QStringLiteral(".xlsx"));
    if (!files.showSave(parent))
        return;
    // Stays false after a failure or a stop, so the success message follows a complete workbook
    // only.
    bool written = false;
    qm::ui::ProgressDialog progress(parent);
    qm::ui::guard(parent, [&] { written = writeGridWorkbook(rows, files.fileName(), &progress); });
    if (written)
        qm::ui::information(parent, QStringLiteral("导出成功！"));
}

void addGridOutput(QWidget* window, QBoxLayout* buttons, QWidget* before, const std::function<GridRows()>& rows,
                   const std::function<QString()>& title)
{
    // Buttons as wide as their text: the window keeps its designed width.
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(window);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        return b;
    };
    QToolButton* print = button("cmdPrint", QStringLiteral("打印"));
    QToolButton* exportButton = button("cmdStuExport", QStringLiteral("导出到Excel"));
    // A null `before`, or one that is not in this layout, gives -1, which insertWidget takes as
    // "at the end". Otherwise the index moves on after each button: with `before` at 2, print
    // lands at 2 and export at 3.
    int at = before ? buttons->indexOf(before) : -1;
    for (QToolButton* b : {print, exportButton}) {
        buttons->insertWidget(at, b);
        if (at >= 0)
            ++at;
    }
    // The two functions are copied, as the references end with this call, and are run at each
    // click to get the current rows and title. With the window as context, the connection ends
    // when the window is destroyed.
    QObject::connect(print, &QToolButton::clicked, window,
                     [window, rows, title] { printGrid(window, rows(), title()); });
    QObject::connect(exportButton, &QToolButton::clicked, window,
                     [window, rows, title] { exportGrid(window, rows(), title()); });
}

} // namespace qm::reports
