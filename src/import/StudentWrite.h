#pragma once

#include "data/Error.h"
#include "import/StudentCheck.h"

#include <QList>
#include <QString>

#include <variant>

namespace qm {
class Connection;
class ProgressSink;
} // namespace qm

namespace qm::importing {

// What the checks need of the database: the folded numbers of every stored student
// and the tree of classes. Raises qm::Error.
CheckContext loadCheckContext(qm::Connection& conn, const QString& defaultClassId);

// The label of the write's progress.
inline constexpr const char* kWritingLabel = "正在导入学生…";

// The outcome of writeStudents: how many rows were written, or the 学号 that
// another user stored since the preview (then nothing was written).
using WriteOutcome = std::variant<int, qm::Taken>;

// Writes the rows that may be written (not faulty) as new students, each with a
// new record identifier, in one transaction on `conn`: all of them or, on any
// failure, a cancel through `progress` (qm::Cancelled) or a number taken meanwhile
// (qm::Taken{"StuNo", number}, returned, also when another user's row with that
// number refused one of the rows at the unique index), none. Imports write one
// at a time (on PostgreSQL an advisory lock, taken first), so two of them never
// deadlock and the later one names the first number the earlier one stored. Each
// row's class is locked (in the order of the identifiers) so that it cannot be
// deleted meanwhile. `progress` hears of the rows written. Raises
// qm::Error.
WriteOutcome writeStudents(qm::Connection& conn, const QList<StudentRow>& rows, qm::ProgressSink* progress = nullptr);

} // namespace qm::importing
