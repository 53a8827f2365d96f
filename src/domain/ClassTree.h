#pragma once

#include <QString>

namespace qm {

// One row of Classes: a department or a class. `upperId` is the parent's ClassID,
// "0" for an entry filed under the root (the institution, which is no row).
struct ClassRow
{
    QString id;
    QString name;
    QString upperId;

    friend bool operator==(const ClassRow&, const ClassRow&) = default;
};

} // namespace qm
