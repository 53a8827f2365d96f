#pragma once

#include "import/StudentCheck.h"

#include <QList>
#include <QString>

namespace qm::importing {

// What the checks need of the database (on qm::session::Conn()): the folded numbers of
// every stored student and the tree of classes. Raises qm::Error.
CheckContext loadCheckContext(const QString& defaultClassId);

// Raised by writeStudents when a number was stored by another user since the
// preview: nothing was written.
struct NumberTaken
{
    QString number;
};

// Writes the rows that may be written (not faulty) as new students, each with a
// new record identifier, in one transaction on qm::session::Conn(): all of them or, on
// any failure, a cancel (Cancelled) or a number taken meanwhile (NumberTaken),
// none. Each row's class is locked so that it cannot be deleted meanwhile.
// Returns how many were written. Raises qm::Error.
int writeStudents(const QList<StudentRow>& rows, const Progress& progress = {});

} // namespace qm::importing
