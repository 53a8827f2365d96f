/*
 * Builds workbooks through one small wrapper that fixes the sheet, the text format and the header
 * row. The template is captions alone; the faulty-row export puts the same captions over the
 * source cells, so its output can be matched by caption again.
 */
#include "import/StudentWorkbook.h"

#include "data/Workbook.h"

namespace qm::importing {

namespace {

CellFormat textFormat(bool bold)
{
    CellFormat f;
    f.bold = bold;
    f.numberFormat = QStringLiteral("@");
    return f;
}

// The import's workbook: one sheet "学生", every column formatted as text, the
// header row bold and kept in view.
class ImportBook final
{
public:
    ImportBook(const QString& path, int columns)
        : m_book(path, QStringLiteral("学生"), {}), m_header(m_book.addFormat(textFormat(true))),
          m_text(m_book.addFormat(textFormat(false)))
    {
        for (int c = 0; c < columns; ++c)
            m_book.setColumns(c, c, c == kIdCardColumn ? 22 : 14, m_text);
        m_book.freezeRows(1);
    }

    void header(int column, const QString& text) { m_book.text(0, column, text, m_header); }
    // False when the text was cut to what a cell holds.
    bool cell(int row, int column, const QString& text) { return m_book.text(row, column, text, m_text); }
    void close() { m_book.close(); }

private:
    // Declared before the two formats: members initialize in declaration order, and both formats
    // are made by this book.
    Workbook m_book;
    Workbook::Format m_header;
    Workbook::Format m_text;
};

} // namespace

void writeTemplate(const QString& path)
{
    ImportBook book(path, kColumnCount);
    for (int c = 0; c < kColumnCount; ++c)
        book.header(c, caption(c));
    book.close();
}

void writeFaultyRows(const QString& path, const QList<StudentRow>& rows, bool withClassColumn)
{
    // Also the index of the problem column: 17 with the class column, 16 without it, directly
    // after the last value.
    const int columns = withClassColumn ? kColumnCount : kValueCount;
    ImportBook book(path, columns);
    for (int c = 0; c < columns; ++c)
        book.header(c, caption(c));
    book.header(columns, QString::fromUtf8(kProblemCaption));
    // Row 0 holds the header; this advances only for faulty rows, so skipped ones leave no gaps.
    int line = 1;
    for (const StudentRow& r : rows) {
        if (r.status() != RowStatus::Faulty)
            continue;
        // Cut notices join this list while the cells are written, so the problem cell has to come
        // last.
        QStringList problems{r.problemText()};
        for (int c = 0; c < columns; ++c)
            if (!r.source[c].isEmpty() && !book.cell(line, c, r.source[c]))
                problems << cutNotice(c);
        book.cell(line, columns, problems.join(QStringLiteral("；")));
        ++line;
    }
    book.close();
}

QString cutNotice(int column)
{
    return QStringLiteral("“%1”超过 %2 个字符，只保存了前 %2 个").arg(caption(column)).arg(qm::kCellTextLimit);
}

} // namespace qm::importing
