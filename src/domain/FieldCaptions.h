#pragma once

#include <QString>
#include <QStringView>

namespace qm {

// The caption the windows show a column of a table under (学号 for students.StuNo),
// from the column tables of students, family members, evaluations and archives and
// from the record kinds' grids; the blanks that space a caption out to a card's width
// are left out. Table and column go without regard to letter case. Empty for a column
// no window shows under a caption of its own.
QString fieldCaption(QStringView table, QStringView column);

} // namespace qm
