#include "import/StudentWorkbook.h"

#include "data/Error.h"

#include <QFile>

#include <xlsxwriter.h>

namespace qm::importing {

namespace {

// A workbook being written; closed (and so saved) by close(), discarded otherwise.
class Workbook final
{
public:
    explicit Workbook(const QString& path) : m_path(path)
    {
        const QByteArray native = QFile::encodeName(path);
        m_book = workbook_new(native.constData());
        if (!m_book)
            throw qm::Error(qm::ErrorCode::WorkbookFailed, QStringLiteral("workbook_new %1").arg(path));
        m_sheet = workbook_add_worksheet(m_book, "学生");
        m_header = workbook_add_format(m_book);
        format_set_bold(m_header);
        format_set_num_format(m_header, "@");
        m_text = workbook_add_format(m_book);
        format_set_num_format(m_text, "@");
        if (!m_sheet || !m_header || !m_text)
            fail(QStringLiteral("sheet or format"));
    }
    ~Workbook()
    {
        if (m_book) {
            // Not completed: what was written is not kept.
            workbook_close(m_book);
            QFile::remove(m_path);
        }
    }

    void columns(int count)
    {
        for (int c = 0; c < count; ++c)
            check(worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), c == kIdCardColumn ? 22 : 14, m_text),
                  QStringLiteral("column"));
    }
    void header(int column, const QString& text) { write(0, column, text, m_header); }
    void cell(int row, int column, const QString& text) { write(row, column, text, m_text); }
    void freezeHeader() { worksheet_freeze_panes(m_sheet, 1, 0); }

    void close()
    {
        lxw_workbook* book = m_book;
        m_book = nullptr;
        const lxw_error rc = workbook_close(book);
        if (rc != LXW_NO_ERROR) {
            QFile::remove(m_path);
            throw qm::Error(qm::ErrorCode::WorkbookFailed,
                            QStringLiteral("%1: %2").arg(m_path, QString::fromUtf8(lxw_strerror(rc))));
        }
    }

private:
    void write(int row, int column, const QString& text, lxw_format* format)
    {
        const QByteArray utf8 = text.toUtf8();
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), format),
              QStringLiteral("cell %1,%2").arg(row).arg(column));
    }
    void check(lxw_error rc, const QString& what)
    {
        if (rc != LXW_NO_ERROR)
            fail(what + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(rc)));
    }
    [[noreturn]] void fail(const QString& what) { throw qm::Error(qm::ErrorCode::WorkbookFailed, what); }

    QString m_path;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_text = nullptr;
};

} // namespace

void writeTemplate(const QString& path)
{
    Workbook book(path);
    book.columns(kColumnCount);
    for (int c = 0; c < kColumnCount; ++c)
        book.header(c, caption(c));
    book.freezeHeader();
    book.close();
}

void writeFaultyRows(const QString& path, const QList<StudentRow>& rows, bool withClassColumn)
{
    Workbook book(path);
    const int columns = withClassColumn ? kColumnCount : kValueCount;
    book.columns(columns);
    for (int c = 0; c < columns; ++c)
        book.header(c, caption(c));
    book.header(columns, QString::fromUtf8(kProblemCaption));
    book.freezeHeader();
    int line = 1;
    for (const StudentRow& r : rows) {
        if (r.status() != RowStatus::Faulty)
            continue;
        for (int c = 0; c < columns; ++c)
            if (!r.source[c].isEmpty())
                book.cell(line, c, r.source[c]);
        book.cell(line, columns, r.problemText());
        ++line;
    }
    book.close();
}

} // namespace qm::importing
