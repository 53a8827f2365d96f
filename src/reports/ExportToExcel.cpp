#include "reports/ExportToExcel.h"

#include "data/Error.h"
#include "data/Progress.h"
#include "data/Recordset.h"
#include "data/RecordsetModel.h"
#include "data/RowSink.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace qm {

namespace {

constexpr int kProgressBatch = 1000;

// The header row: "黑体", bold, centred both ways; every cell inside a thin border.
CellFormat headerFormat()
{
    CellFormat f;
    f.font = QStringLiteral("黑体");
    f.bold = true;
    f.centred = true;
    f.border = true;
    return f;
}

CellFormat cellFormat(const QString& numberFormat)
{
    CellFormat f;
    f.border = true;
    f.numberFormat = numberFormat;
    return f;
}

// The workbook of the export and its three formats.
class ExportBook final
{
public:
    explicit ExportBook(const QString& path)
        : m_book(path, QStringLiteral("Sheet1"), {.constantMemory = true, .zip64 = true}),
          m_header(m_book.addFormat(headerFormat())), m_plain(m_book.addFormat(cellFormat({}))),
          m_date(m_book.addFormat(cellFormat(QStringLiteral("yyyy-mm-dd"))))
    {
    }

    void header(int column, const QString& text) { m_book.text(0, column, text, m_header); }
    void blank(int row, int column) { m_book.blank(row, column, m_plain); }
    void text(int row, int column, const QString& text)
    {
        if (text.isEmpty())
            return blank(row, column);
        m_book.text(row, column, text, m_plain);
    }
    // A text in UTF-8 that is not empty.
    void text(int row, int column, const char* utf8, qsizetype size) { m_book.text(row, column, utf8, size, m_plain); }
    void number(int row, int column, double value) { m_book.number(row, column, value, m_plain); }
    void date(int row, int column, const QDate& d) { m_book.date(row, column, d, m_date); }
    void close() { m_book.close(); }

private:
    Workbook m_book; // rows go to disk as they are written; a million rows outgrow plain zip
    Workbook::Format m_header;
    Workbook::Format m_plain;
    Workbook::Format m_date;
};
std::optional<QDate> dateOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString text = value.toString();
    if (!iso.match(text).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // A workbook's dates start in 1900.
    if (!d.isValid() || d.year() < 1900)
        return std::nullopt;
    return d;
}

// A date given as ten ASCII characters yyyy-mm-dd, as dateOf reads it; none for
// anything else (which dateOf then reads).
std::optional<QDate> isoDateOf(const char* p, qsizetype size)
{
    if (size != 10 || p[4] != '-' || p[7] != '-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = starts[k]; i < starts[k] + lengths[k]; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return std::nullopt;
            parts[k] = parts[k] * 10 + (p[i] - '0');
        }
    const QDate d(parts[0], parts[1], parts[2]);
    // A workbook's dates start in 1900.
    if (!d.isValid() || d.year() < 1900)
        return std::nullopt;
    return d;
}

std::optional<double> numberOf(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        break;
    }
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

using Format = std::function<QString(const QVariant&)>;

void writeCell(ExportBook& book, int row, int column, const QVariant& value, CellKind kind, const Format& format = {})
{
    if (value.isNull() || !value.isValid())
        return book.blank(row, column);
    switch (kind) {
    case CellKind::Number:
        if (const auto n = numberOf(value))
            return book.number(row, column, *n);
        break;
    case CellKind::Date:
        if (const auto d = dateOf(value))
            return book.date(row, column, *d);
        break;
    case CellKind::AsHeld:
        if (isNumberValue(value))
            return book.number(row, column, value.toDouble());
        if (const auto d = dateOf(value))
            return book.date(row, column, *d);
        if (format)
            return book.text(row, column, format(value));
        break;
    case CellKind::Text:
        break;
    }
    book.text(row, column, value.toString());
}

void refuseBeyondASheet(qint64 rows)
{
    if (rows > kMaxExportRows)
        throw qm::Error(qm::ErrorCode::WorkbookFailed, QStringLiteral("%1 rows are more than a sheet holds").arg(rows));
}

// Writes the rows of a query into the workbook as the reader hands them over: the
// header, then each row's cells as they come; a stop asked for at a batch's end
// ends the reading. Without chosen columns every field is written under its name
// (with `kinds`); with them, only the fields they name, in their order.
class StreamedRows final : public RowSink
{
public:
    StreamedRows(ExportBook& book, QList<ExportColumn> columns, const QList<CellKind>& kinds, Progress& progress,
                 qint64 rows)
        : m_book(book), m_columns(std::move(columns)), m_kinds(kinds), m_progress(progress), m_rows(rows)
    {
    }
    bool stopped() const { return m_stopped; }

    void fields(const QStringList& names) override
    {
        if (m_columns.isEmpty()) {
            for (int c = 0; c < int(names.size()); ++c)
                m_columns.append({names.at(c), names.at(c), c < m_kinds.size() ? m_kinds.at(c) : CellKind::Text});
            for (int c = 0; c < int(names.size()); ++c)
                m_target.append(c);
        } else {
            m_target = QList<int>(names.size(), -1);
            for (int out = 0; out < int(m_columns.size()); ++out) {
                // Field names as the result set matches them: PostgreSQL folds unquoted ones.
                int source = -1;
                for (int c = 0; c < int(names.size()) && source < 0; ++c)
                    if (names.at(c).compare(m_columns.at(out).field, Qt::CaseInsensitive) == 0)
                        source = c;
                if (source < 0)
                    throw qm::Error(qm::ErrorCode::WorkbookFailed,
                                    QStringLiteral("the rows have no field %1").arg(m_columns.at(out).field));
                m_target[source] = out;
            }
        }
        for (int c = 0; c < int(m_columns.size()); ++c)
            m_book.header(c, m_columns.at(c).caption);
    }
    void null(int column) override
    {
        if (const int out = m_target.value(column, -1); out >= 0)
            m_book.blank(m_row + 1, out);
    }
    void integer(int column, qint64 value, int) override { cell(column, QVariant(qlonglong(value))); }
    void real(int column, double value) override { cell(column, QVariant(value)); }
    // Texts and dates as the reader hands them over, in UTF-8 (most of an export's
    // cells), go to the sheet without a QString or a QVariant; anything else the way
    // every other value goes.
    void utf8(int column, const char* bytes, qsizetype size) override
    {
        const int out = m_target.value(column, -1);
        if (out < 0)
            return;
        const ExportColumn& c = m_columns.at(out);
        if (!c.format) {
            if (c.kind == CellKind::Text) {
                if (size == 0)
                    return m_book.blank(m_row + 1, out);
                return m_book.text(m_row + 1, out, bytes, size);
            }
            if (c.kind == CellKind::Date) {
                if (const auto d = isoDateOf(bytes, size))
                    return m_book.date(m_row + 1, out, *d);
            }
        }
        cell(column, QVariant(QString::fromUtf8(bytes, size)));
    }
    void bytes(int column, QByteArray value) override { cell(column, QVariant(value)); }
    void variant(int column, const QVariant& value) override { cell(column, value); }
    void endRow() override
    {
        ++m_row;
        // Rows added since the count was taken would overrun the sheet.
        refuseBeyondASheet(m_row);
        if ((m_row % kProgressBatch == 0 || m_row == m_rows) && !m_progress.advance(m_row)) {
            m_stopped = true;
            throw Cancelled();
        }
    }

private:
    void cell(int column, const QVariant& value)
    {
        const int out = m_target.value(column, -1);
        if (out < 0)
            return;
        const ExportColumn& c = m_columns.at(out);
        writeCell(m_book, m_row + 1, out, value, c.kind, c.format);
    }

    ExportBook& m_book;
    QList<ExportColumn> m_columns;
    const QList<CellKind>& m_kinds;
    QList<int> m_target; // the workbook column of each field of the query; -1: left out
    Progress& m_progress;
    qint64 m_rows;
    int m_row = 0;
    bool m_stopped = false;
};

bool streamExport(Connection& conn, const QString& sql, const QVariantList& params, qint64 rows, const QString& path,
                  QList<ExportColumn> columns, const QList<CellKind>& kinds, ProgressSink* sink)
{
    refuseBeyondASheet(rows);
    ExportBook book(path);
    Progress progress(sink, QStringLiteral("正在导出到Excel……"), rows, 1);
    StreamedRows writer(book, std::move(columns), kinds, progress, rows);
    try {
        streamRows(conn, sql, params, writer);
    } catch (const Cancelled&) {
        if (writer.stopped())
            return false; // the workbook and its file go with `book`
        throw;
    }
    book.close();
    return true;
}

} // namespace

bool ExportToExcel(Connection& conn, const QString& sql, const QVariantList& params, qint64 rows, const QString& path,
                   const QList<CellKind>& kinds, ProgressSink* sink)
{
    return streamExport(conn, sql, params, rows, path, {}, kinds, sink);
}

bool ExportToExcel(Connection& conn, const QString& sql, const QVariantList& params, qint64 rows,
                   const QList<ExportColumn>& columns, const QString& path, ProgressSink* sink)
{
    return streamExport(conn, sql, params, rows, path, columns, {}, sink);
}

bool ExportToExcel(const qm::Recordset& rs, const QString& path, const QList<CellKind>& kinds, ProgressSink* sink)
{
    const int rows = rs.recordCount();
    const int columns = rs.fieldCount();
    refuseBeyondASheet(rows);

    ExportBook book(path);
    Progress progress(sink, QStringLiteral("正在导出到Excel……"), rows, 1);
    for (int c = 0; c < columns; ++c)
        book.header(c, rs.fieldName(c));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            writeCell(book, r + 1, c, rs.valueAt(r, c), c < kinds.size() ? kinds.at(c) : CellKind::Text);
        if (((r + 1) % kProgressBatch == 0 || r + 1 == rows) && !progress.advance(r + 1))
            return false; // the workbook and its file go with `book`
    }
    book.close();
    return true;
}

bool ExportToExcel(const qm::Recordset& rs, const QList<int>& order, const QList<ExportColumn>& columns,
                   const QString& path, ProgressSink* sink)
{
    const int rows = order.isEmpty() ? rs.recordCount() : int(order.size());
    refuseBeyondASheet(rows);
    QList<int> fields;
    for (const ExportColumn& c : columns) {
        fields.append(rs.fieldIndex(c.field));
        if (fields.last() < 0)
            throw qm::Error(qm::ErrorCode::WorkbookFailed, QStringLiteral("the rows have no field %1").arg(c.field));
    }

    ExportBook book(path);
    Progress progress(sink, QStringLiteral("正在导出到Excel……"), rows, 1);
    for (int c = 0; c < int(columns.size()); ++c)
        book.header(c, columns.at(c).caption);
    for (int r = 0; r < rows; ++r) {
        const int row = order.isEmpty() ? r : order.at(r);
        for (int c = 0; c < int(columns.size()); ++c)
            writeCell(book, r + 1, c, rs.valueAt(row, fields.at(c)), columns.at(c).kind, columns.at(c).format);
        if (((r + 1) % kProgressBatch == 0 || r + 1 == rows) && !progress.advance(r + 1))
            return false; // the workbook and its file go with `book`
    }
    book.close();
    return true;
}

} // namespace qm
