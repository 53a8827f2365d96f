#pragma once

#include "data/RowChange.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace qm {

class Connection;
class Recordset;

// The family members of the students: the family page's rows, adding, changing and
// deleting them. Every failure is raised as qm::Error.
class FamilyStore final
{
public:
    explicit FamilyStore(Connection& conn) : m_conn(conn) {}

    // The columns of a member as the store hands them over: ID, StuID and the six
    // a user edits (Name, Sex, Relationship, Phone, WorkingOrg, Memo).
    static const QStringList& columns();

    // Opens `rs` on the student's members (every column), for a grid to show. The
    // set is the window's copy: the window puts what add() and change() stored into
    // it, nothing it does there reaches the table.
    void openFamily(Recordset& rs, const QString& stuId);

    // Raises qm::Error(RowNotFound) when the member whose ID is `id` is gone.
    void requireMember(const QVariant& id);

    // Adds a member of the student `stuId` with the editor's `values` (the six edited
    // columns by name; another name raises qm::Error(UnknownField)) and returns the
    // stored row by column. The student stays locked against a delete until the row
    // is in; qm::Error(RowNotFound) when it is gone.
    QVariantMap add(const QString& stuId, const QVariantMap& values);

    // Changes the member `current` (its row as the grid shows it, ID included) to
    // `values` and returns the stored row by column. Changed when another user
    // changed one of those columns since `current` was read, unless `overwrite` is
    // Always (the user said to write over it); qm::Error(RowNotFound) when another
    // user has deleted the member. Nothing is written then.
    UnlessChanged<QVariantMap> change(const QVariantMap& current, const QVariantMap& values,
                                      Overwrite overwrite = Overwrite::IfUnchanged);

    // Deletes the member; qm::Error(RowNotFound) when another user has already.
    void remove(const QVariant& id);

private:
    QVariantMap storedRow(const QVariant& id);

    Connection& m_conn;
};

} // namespace qm
