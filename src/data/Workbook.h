#pragma once

#include <QString>

#include <memory>

class QDate;

namespace qm {

// How a cell or a column looks.
struct CellFormat
{
    QString font; // the font's name; empty for the workbook's default
    bool bold = false;
    bool centred = false; // horizontally and vertically
    bool border = false;  // a thin border on every side
    QString numberFormat; // "@" (text), "yyyy-mm-dd"; empty for General
};

// The most characters a cell holds.
inline constexpr int kCellTextLimit = 32767;

// An .xlsx workbook of one sheet, written with libxlsxwriter into a new file that
// replaces `target` only once close() has written all of it (see FileReplace). A
// workbook destroyed without close() writes nothing and leaves the target as it
// was. Every failure raises qm::Error: FileWriteFailed when the target cannot take
// a file (a missing or unwritable folder, a read-only file, a folder), or when the
// finished file cannot be put in place; WorkbookFailed when the workbook cannot be
// written (a full disk).
class Workbook final
{
public:
    struct Options
    {
        // Rows go to disk as they are written (in order, each row whole before the
        // next): the memory stays small for a sheet of a million rows.
        bool constantMemory = false;
        // Zip64: a workbook beyond 4 GB unpacked (a million rows) needs it.
        bool zip64 = false;
    };
    using Format = int;

    Workbook(const QString& target, const QString& sheetName, const Options& options);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    Format addFormat(const CellFormat& format);
    // Columns first..last (from 0): their width in characters and their format.
    void setColumns(int first, int last, double width, Format format);
    // Keeps the top `rows` rows in view while the sheet scrolls.
    void freezeRows(int rows);

    // Rows and columns count from 0. A text is always a text cell, never a formula
    // ("=1+1" stays those characters), stored as workbookText(text); text() returns
    // false when the text was cut to kCellTextLimit characters.
    bool text(int row, int column, const QString& text, Format format);
    // The same for a text in UTF-8 (`size` bytes, not necessarily ending in a zero):
    // one that needs no escaping and fits a cell goes to the sheet as it is, without
    // a conversion; any other (escaping, cutting, bytes that are not UTF-8) as text()
    // stores it.
    bool text(int row, int column, const char* utf8, qsizetype size, Format format);
    void number(int row, int column, double value, Format format);
    void date(int row, int column, const QDate& date, Format format);
    void blank(int row, int column, Format format);

    // Writes the workbook and puts it in place of the target.
    void close();

private:
    struct Book;
    std::unique_ptr<Book> m_book;
};

// A cell text as the workbook stores it: characters XML cannot hold (controls other
// than tab, line feed and carriage return) in the workbook's own escaped form
// "_xHHHH_", which spreadsheet programs show as the character, with an underscore
// that would start such a form escaped too; cut to the kCellTextLimit characters a
// cell holds (never between the halves of a surrogate pair).
QString workbookText(const QString& text);

} // namespace qm
