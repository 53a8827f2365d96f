#pragma once

#include <QString>

namespace qm {

// The one statement that reads a student's family members (the student's StuID as
// its parameter): every column, by identifier. Identifiers begin with the moment
// they were made, so this is the order the members were added in, the same on both
// backends and unchanged by an edit (a table without an order gives none: PostgreSQL
// moves a changed row). The student window, the combined query and the registration
// form read them through it alone, so that the members come in the same order in
// each.
inline QString familyOfStudentSql()
{
    return QStringLiteral("SELECT * FROM Family WHERE StuID = ? ORDER BY ID");
}

} // namespace qm
