#pragma once

#include "data/Error.h"
#include "data/RowChange.h"
#include "domain/ClassTree.h"

#include <QList>
#include <QString>

#include <variant>

namespace qm {

class Connection;

// The departments and classes: the whole table for the tree, and the additions,
// renamings and deletions of the class window with their rules. Names are unique
// among siblings without regard to letter case and are stored as typed.
class ClassStore final
{
public:
    explicit ClassStore(Connection& conn) : m_conn(conn) {}

    // Every row in one statement, in the pinyin order of the names (ClassID breaks
    // ties); rows whose parent is missing are included. Raises qm::Error.
    QList<ClassRow> all();

    // The stored row, or qm::Error(RowNotFound) when another user has deleted it.
    ClassRow row(const QString& classId);

    // Files `name` under `upperId` ("0" for the root). A sibling of that name in any
    // letter case refuses it (nothing written); a parent another user has deleted
    // raises qm::Error(RowNotFound), and the parent stays until the row is stored.
    std::variant<ClassRow, Taken> add(const QString& upperId, const QString& name);

    // Gives the entry a new name. A sibling's name in any letter case refuses it; the
    // entry's own name in other letters is saved. Raises qm::Error(RowNotFound) when
    // the entry is gone.
    std::variant<ClassRow, Taken> rename(const QString& classId, const QString& name);
    // The same, provided the entry is still named `shownName` (the name the editor
    // showed): Changed when another user renamed it since, and nothing is written;
    // the two-argument rename() then writes all the same.
    std::variant<ClassRow, Taken, Changed> rename(const QString& classId, const QString& name,
                                                  const QString& shownName);

    // What keeps an entry from being deleted.
    enum class Blocker
    {
        None,
        Entries, // departments or classes are filed under it
        Students // students belong to it
    };
    // What keeps the entry from being deleted, as the table holds it now.
    Blocker blocker(const QString& classId);
    // Deletes the entry unless something keeps it, checked again with its row locked:
    // an entry or a student that another user files under it meanwhile is never
    // deleted with it, and one being filed now waits and then finds it gone. Returns
    // what kept it (None: deleted, or deleted by another user already). Archives
    // filed under it stay in their table.
    Blocker remove(const QString& classId);

private:
    // The write of rename(), inside its transaction.
    std::variant<ClassRow, Taken> writeName(const QString& classId, const QString& name);
    Connection& m_conn;
};

} // namespace qm
