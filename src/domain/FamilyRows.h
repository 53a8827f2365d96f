#pragma once

#include <QString>

namespace qm {

// The one statement that reads a student's family members (the student's StuID as
// its parameter): every column, in the order the database returns them, with no
// order requested. The student window, the combined query and the registration
// form read them through it alone, so that the members come in the same order in
// each.
inline QString familyOfStudentSql()
{
    return QStringLiteral("SELECT * FROM Family WHERE StuID = ?");
}

} // namespace qm
