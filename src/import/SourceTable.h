#pragma once

#include <QList>
#include <QString>

#include <algorithm>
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
    bool date1904 = false;    // serial dates count from 1904-01-01
    bool undecodable = false; // CSV text: some bytes did not decode in the encoding used
};

// The memory a reader may take for the table of a file: kTableMemoryFactor times
// the bytes it reads (the unpacked sheet, the CSV text), and at least
// kMinTableMemory. Each cell kept counts as a whole SourceCell plus its text, so
// that a few bytes standing for many empty cells cannot take gigabytes.
inline constexpr qint64 kTableMemoryFactor = 32;
inline constexpr qint64 kMinTableMemory = 16LL * 1024 * 1024;

inline qint64 tableMemoryLimit(qint64 inputBytes)
{
    return std::max(kMinTableMemory, kTableMemoryFactor * inputBytes);
}

// The memory a cell holding `text` takes in a row.
inline qint64 cellMemory(const QString& text)
{
    return qint64(sizeof(SourceCell)) + (text.isEmpty() ? 0 : 32 + 2 * qint64(text.size()));
}

// What the refusal says after `what` ("工作表“学生”", "这个文件").
inline QString tableTooLarge(const QString& what)
{
    return QStringLiteral("%1读入后所需的内存超过上限（内容大小的 %2 倍，至少 %3 MB），"
                          "多半是其中有大量空白单元格或空字段，不予读取")
        .arg(what)
        .arg(kTableMemoryFactor)
        .arg(kMinTableMemory / (qint64(1024) * 1024));
}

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
