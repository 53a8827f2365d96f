#pragma once

#include "import/StudentCheck.h"

#include <QList>
#include <QString>

namespace qm::importing {

// An empty workbook with the header row of the import: the sixteen captions and
// 班级, every column formatted as text so that a pasted 身份证号 or 学号 keeps its
// digits. Raises qm::Error(WorkbookFailed).
void writeTemplate(const QString& path);

// The faulty rows as a workbook to fix and import again: the header row, the
// cells as they were read (as text), and a last column 问题 with the problems.
// The 班级 column is written when the file had one. Raises qm::Error(WorkbookFailed).
void writeFaultyRows(const QString& path, const QList<StudentRow>& rows, bool withClassColumn);

// The caption of the problem column (an unknown column on a second import, so ignored).
inline constexpr const char* kProblemCaption = "问题";

} // namespace qm::importing
