#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace qm::importing {

// One cell of a sheet or a CSV record as the file holds it.
struct SourceCell
{
    enum class Kind
    {
        Empty,
        Text,
        Number,  // `text` is the stored literal ("320102199001011234", "3.2E+17"), `number` its value
        Boolean, // `number` is 0 or 1
        Date,    // `text` is an ISO date (a workbook cell of date type)
        Error    // `text` is the error value ("#N/A")
    };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    bool dateStyled = false; // a number shown with a date format

    bool isBlank() const { return kind == Kind::Empty || (kind == Kind::Text && text.trimmed().isEmpty()); }
};

// A row of cells with the row's number in the file (1 for the first row of a
// sheet, or the first record of a CSV file).
struct SourceRow
{
    int line = 0;
    QList<SourceCell> cells;
};

// What a reader hands over: the rows in file order, empty rows left out.
struct SourceTable
{
    QList<SourceRow> rows;
    bool date1904 = false; // serial dates count from 1904-01-01
};

// The label of a long read's progress.
inline constexpr const char* kReadingLabel = "正在读取文件…";

// A file that cannot be read as a workbook or a CSV file. The message says why,
// in the user's words; the window shows it as a notice.
class SourceError : public std::runtime_error
{
public:
    explicit SourceError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qm::importing
