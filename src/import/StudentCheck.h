#pragma once

#include "import/SourceTable.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qm::importing {

// The sixteen values of a student's own row, in the card's order (the order of
// qm::kStudentRowFields), and the optional class column after them.
inline constexpr int kValueCount = 16;
inline constexpr int kClassColumn = 16;
inline constexpr int kColumnCount = 17;
inline constexpr int kNoColumn = 0, kNameColumn = 1, kSexColumn = 2, kBirthColumn = 3, kIdCardColumn = 7,
                     kMemoColumn = 15;
// The caption the header row is matched by: the student card's own
// (qm::kStudentRowCaptions), then "班级".
QString caption(int column);

// The longest value each of the sixteen fields may hold, in characters (UTF-16
// units, as a text box counts them): what the student editor's boxes take
// (32 767, a line box's limit and a workbook cell's), and for 学号 600, so that
// it always fits an entry of its unique index on PostgreSQL (about 2 700 bytes).
int maxLength(int column);

// The departments and classes, to name a row's class by its path
// ("计算机系/计算机2301班") or by a class name that only one class has.
class ClassDirectory final
{
public:
    struct Node
    {
        QString id;
        QString name;
        QString upper;
    };
    void add(const Node& node);

    struct Found
    {
        QString id;      // empty when not found
        QString path;    // "计算机系/计算机2301班"
        QString problem; // why not, in words
    };
    Found find(const QString& text) const;
    // The class with this identifier, or why it is none (a department, or gone).
    Found byId(const QString& id) const;

private:
    QString pathOf(const QString& id) const;
    bool hasChildren(const QString& id) const;
    Found classOrProblem(const QString& id) const;

    QHash<QString, Node> m_nodes;
    QHash<QString, QStringList> m_children; // by parent identifier, "0" for the root
};

// What the checks are given besides the rows.
struct CheckContext
{
    QSet<QString> takenNumbers; // the folded (foldCase) 学号 of every stored student
    ClassDirectory classes;
    QString defaultClassId; // the class chosen in the window; empty when none is
};

enum class RowStatus
{
    Ready,   // may be written
    Warning, // may be written; something is worth a look
    Faulty   // is not written
};

// One data row of the file, checked.
struct StudentRow
{
    int line = 0;
    std::array<QString, kColumnCount> source; // the cells as text, as shown and saved with the faulty rows
    std::array<QString, kValueCount> values;  // the values to store (出生日期 as yyyy-mm-dd or empty for none)
    QString classId;
    QString classPath;
    QStringList errors;
    QStringList warnings;

    RowStatus status() const
    {
        return !errors.isEmpty() ? RowStatus::Faulty : !warnings.isEmpty() ? RowStatus::Warning : RowStatus::Ready;
    }
    QString statusText() const;
    // The problems in words, errors first, joined by "；".
    QString problemText() const;
};

struct Preview
{
    QList<StudentRow> rows;
    QStringList unknownColumns; // header captions that match no column, as written
    bool hasClassColumn = false;
    int readyCount() const;
    int faultyCount() const;
    // "共 52 行：可导入 49 行，有错误 3 行" (and the warnings, when there are).
    QString summary() const;
};

// Where each of the columns is in the file: the index of its cell, or -1.
struct HeaderMap
{
    std::array<int, kColumnCount> at{};
    QStringList unknown;
    int headerLine = 0;
};
// Matches the first row's captions (blanks around them ignored). Raises
// SourceError when a required column (学号, 姓名) is missing or a caption repeats.
HeaderMap matchHeader(const SourceRow& header);

// Checks every data row (the rows after the header). The header row is the first
// of the top ten rows that holds both 学号 and 姓名 (rows above it, a title, are
// passed over), or else the first row. Raises SourceError for an empty sheet, a
// header that cannot be read, or one with no rows after it.
Preview checkRows(const SourceTable& table, const CheckContext& context);

// The single checks, for tests.
// A date cell read as a date: yyyy-mm-dd, yyyy/m/d, yyyy年m月d日, an ISO date
// cell or a serial number (the 1900 system with its nonexistent 1900-02-29, or
// the 1904 system).
std::optional<QDate> cellDate(const SourceCell& cell, bool date1904);
std::optional<QDate> serialDate(double serial, bool date1904);
// Problem of an 18-character identity card number (empty when it is valid and,
// when `birth` is given, holds that birth date); `warning` is set for a 15-digit
// old number, which is accepted as it is.
QString idCardProblem(const QString& number, const std::optional<QDate>& birth, bool* warning);
// A number cell as plain digits ("3.2E+17" cannot be: `lost` is set then).
QString numberText(const SourceCell& cell, bool* lost);

} // namespace qm::importing
