#include "data/Workbook.h"

#include "data/Error.h"
#include "data/FileReplace.h"

#include <QDate>
#include <QFile>
#include <QList>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cstring>

namespace qm {

namespace {

[[noreturn]] void fail(const QString& detail)
{
    throw Error(ErrorCode::WorkbookFailed, detail);
}

// The text as stored (see workbookText); `cut` tells whether it had to be shortened.
QString storedText(const QString& text, bool* cut)
{
    QString out;
    out.reserve(text.size());
    static const QRegularExpression escapeLike(QStringLiteral("^_x[0-9A-Fa-f]{4}_"));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const bool control = (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
        if (control) {
            out += QStringLiteral("_x") + QString::number(uint(u), 16).toUpper().rightJustified(4, u'0') + u'_';
            continue;
        }
        // "_x" followed by four hex digits and "_" would be read as an escaped character.
        if (u == u'_' && escapeLike.match(QStringView(text).mid(i, 7)).hasMatch()) {
            out += QStringLiteral("_x005F_");
            continue;
        }
        out += c;
    }
    *cut = out.size() > kCellTextLimit;
    if (*cut) {
        qsizetype end = kCellTextLimit;
        if (out.at(end - 1).isHighSurrogate())
            --end;
        out.truncate(end);
    }
    return out;
}

// Whether `size` bytes are well-formed UTF-8 that storedText would keep as they are:
// no control other than tab, line feed and carriage return, no U+FFFE or U+FFFF, no
// underscore (which may start an escaped form; such texts take the longer way), and
// no more bytes than a cell's characters (UTF-16 never takes more units than UTF-8
// bytes).
bool storedAsIs(const unsigned char* p, qsizetype size)
{
    if (size > kCellTextLimit)
        return false;
    const unsigned char* const end = p + size;
    const auto continuation = [&](qsizetype n) {
        if (end - p < n)
            return false;
        for (qsizetype k = 0; k < n; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        return true;
    };
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == '_')
                return false;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(1))
                return false;
            p += 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!continuation(2))
                return false;
            // No overlong form (E0 below A0), no surrogate (ED from A0), no U+FFFE/U+FFFF.
            if ((c == 0xE0 && p[0] < 0xA0) || (c == 0xED && p[0] >= 0xA0) ||
                (c == 0xEF && p[0] == 0xBF && p[1] >= 0xBE))
                return false;
            p += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!continuation(3))
                return false;
            // No overlong form (F0 below 90), nothing past U+10FFFF (F4 from 90).
            if ((c == 0xF0 && p[0] < 0x90) || (c == 0xF4 && p[0] >= 0x90))
                return false;
            p += 3;
        } else {
            return false;
        }
    }
    return true;
}

// `what` names the step for the message, made only when the step failed (a cell's
// write is checked a million times over in a large sheet).
template <typename What> void check(lxw_error result, const What& what)
{
    if (result != LXW_NO_ERROR)
        fail(what() + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(result)));
}

} // namespace

struct Workbook::Book
{
    explicit Book(const QString& target) : file(target) {}
    ~Book()
    {
        if (book)
            lxw_workbook_free(book); // not closed: nothing is written, the file goes with `file`
    }
    const char* utf8(const QString& text)
    {
        buffer = text.toUtf8();
        return buffer.constData();
    }
    lxw_format* format(Format f) const
    {
        if (f < 0 || f >= formats.size())
            fail(QStringLiteral("no format %1").arg(f));
        return formats.at(f);
    }
    lxw_worksheet* writable() const
    {
        if (!book)
            fail(QStringLiteral("the workbook is closed"));
        return sheet;
    }

    FileReplace file;
    QByteArray name;
    QByteArray buffer;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    QList<lxw_format*> formats;
};

Workbook::Workbook(const QString& target, const QString& sheetName, const Options& options)
    : m_book(std::make_unique<Book>(target))
{
    m_book->name = QFile::encodeName(m_book->file.path());
    lxw_workbook_options lxw{};
    lxw.constant_memory = options.constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw.use_zip64 = options.zip64 ? LXW_TRUE : LXW_FALSE;
    m_book->book = workbook_new_opt(m_book->name.constData(), &lxw);
    if (!m_book->book)
        fail(QStringLiteral("cannot start a workbook for %1").arg(target));
    m_book->sheet = workbook_add_worksheet(m_book->book, m_book->utf8(sheetName));
    if (!m_book->sheet)
        fail(QStringLiteral("cannot add the sheet %1").arg(sheetName));
}

Workbook::~Workbook() = default;

Workbook::Format Workbook::addFormat(const CellFormat& f)
{
    if (!m_book->book)
        fail(QStringLiteral("the workbook is closed"));
    lxw_format* format = workbook_add_format(m_book->book);
    if (!format)
        fail(QStringLiteral("cannot add a format"));
    if (!f.font.isEmpty())
        format_set_font_name(format, m_book->utf8(f.font));
    if (f.bold)
        format_set_bold(format);
    if (f.centred) {
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (f.border)
        format_set_border(format, LXW_BORDER_THIN);
    if (!f.numberFormat.isEmpty())
        format_set_num_format(format, m_book->utf8(f.numberFormat));
    m_book->formats.append(format);
    return Format(m_book->formats.size() - 1);
}

void Workbook::setColumns(int first, int last, double width, Format format)
{
    check(worksheet_set_column(m_book->writable(), lxw_col_t(first), lxw_col_t(last), width, m_book->format(format)),
          [&] { return QStringLiteral("columns %1-%2").arg(first).arg(last); });
}

void Workbook::freezeRows(int rows)
{
    worksheet_freeze_panes(m_book->writable(), lxw_row_t(rows), 0);
}

bool Workbook::text(int row, int column, const QString& text, Format format)
{
    bool cut = false;
    const QString stored = storedText(text, &cut);
    // write_string never reads a formula into the text.
    check(worksheet_write_string(m_book->writable(), lxw_row_t(row), lxw_col_t(column), m_book->utf8(stored),
                                 m_book->format(format)),
          [&] { return QStringLiteral("text cell %1,%2").arg(row).arg(column); });
    return !cut;
}

bool Workbook::text(int row, int column, const char* utf8, qsizetype size, Format format)
{
    if (!storedAsIs(reinterpret_cast<const unsigned char*>(utf8), size))
        return text(row, column, QString::fromUtf8(utf8, size), format);
    // libxlsxwriter takes a text ending in a zero.
    QByteArray& buffer = m_book->buffer;
    buffer.resize(size);
    std::memcpy(buffer.data(), utf8, size_t(size));
    check(worksheet_write_string(m_book->writable(), lxw_row_t(row), lxw_col_t(column), buffer.constData(),
                                 m_book->format(format)),
          [&] { return QStringLiteral("text cell %1,%2").arg(row).arg(column); });
    return true;
}

void Workbook::number(int row, int column, double value, Format format)
{
    check(worksheet_write_number(m_book->writable(), lxw_row_t(row), lxw_col_t(column), value, m_book->format(format)),
          [&] { return QStringLiteral("number cell %1,%2").arg(row).arg(column); });
}

void Workbook::date(int row, int column, const QDate& d, Format format)
{
    lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0.0};
    check(
        worksheet_write_datetime(m_book->writable(), lxw_row_t(row), lxw_col_t(column), &when, m_book->format(format)),
        [&] { return QStringLiteral("date cell %1,%2").arg(row).arg(column); });
}

void Workbook::blank(int row, int column, Format format)
{
    check(worksheet_write_blank(m_book->writable(), lxw_row_t(row), lxw_col_t(column), m_book->format(format)),
          [&] { return QStringLiteral("blank cell %1,%2").arg(row).arg(column); });
}

void Workbook::close()
{
    lxw_workbook* book = m_book->book;
    if (!book)
        fail(QStringLiteral("the workbook is closed"));
    m_book->book = nullptr;
    // workbook_close frees the workbook whatever the outcome.
    check(workbook_close(book), [&] { return QStringLiteral("saving the workbook %1").arg(m_book->file.target()); });
    m_book->file.commit();
}

QString workbookText(const QString& text)
{
    bool cut = false;
    return storedText(text, &cut);
}

} // namespace qm
