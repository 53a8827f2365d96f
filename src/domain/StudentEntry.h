#pragma once

#include <QString>

namespace qm {

// One entry of a student list: the identifier, 学号 and 姓名.
struct StudentEntry
{
    QString id;
    QString number;
    QString name;
};

// A student as the students' store stored it: what the list shows of it, and whether
// it is new (its entry goes at the end of the list) or changed (in its place).
struct StoredStudent
{
    QString id;
    QString number;
    QString name;
    bool added = false;
};

} // namespace qm
