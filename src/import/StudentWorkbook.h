#pragma once

#include "import/StudentCheck.h"

#include <QList>
#include <QString>

namespace qm::importing {

// Both workbooks are written through qm::Workbook: a failure leaves no partial
// file and an existing one as it was. Raises qm::Error (FileWriteFailed: a path
// that cannot take the file; WorkbookFailed: a workbook that cannot be written).

// An empty workbook with the header row of the import: the sixteen captions and
// 班级, every column formatted as text so that a pasted 身份证号 or 学号 keeps its
// digits.
void writeTemplate(const QString& path);

// The faulty rows as a workbook to fix and import again: the header row, the
// cells as they were read (as text, see qm::workbookText), and a last column 问题
// with the problems. The 班级 column is written when the file had one. A cell
// longer than a workbook cell holds is cut, and its row's 问题 says so (cutNotice).
void writeFaultyRows(const QString& path, const QList<StudentRow>& rows, bool withClassColumn);

// "“备注”超过 32767 个字符，只保存了前 32767 个": a cell of `column` was cut.
QString cutNotice(int column);

// The caption of the problem column (an unknown column on a second import, so ignored).
inline constexpr const char* kProblemCaption = "问题";

} // namespace qm::importing
