/*
 * Reads and writes the Classes table, whose rows form a tree through UpperID. Each change runs its
 * checks, the write and the change-log entry in one transaction, and a refusal returns before the
 * commit. Both rename() overloads share writeName(); one first compares the name the user saw.
 * Adding locks the parent row and deleting locks the row itself, so the two cannot pass each other
 * unnoticed.
 */
#include "classes/ClassStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/Transaction.h"

#include <QSqlQuery>

namespace qm {

namespace {

const QString kClasses = QStringLiteral("Classes");
const QString kClassId = QStringLiteral("ClassID");
const QString kClassName = QStringLiteral("ClassName");
const QString kUpperId = QStringLiteral("UpperID");
// The UpperID of top-level entries; it stands for no row, so add() locks no parent for it.
const QString kRootId = QStringLiteral("0");

} // namespace

QList<ClassRow> ClassStore::all()
{
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT ClassID, ClassName, UpperID FROM Classes ORDER BY ") +
                               m_conn.orderByText(kClassName) + QStringLiteral(", ClassID"));
    QList<ClassRow> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return rows;
}

ClassRow ClassStore::row(const QString& classId)
{
    const std::optional<QVariantMap> row =
        readRow(m_conn, kClasses, kClassId, classId, {kClassId, kClassName, kUpperId});
    if (!row)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("class %1 is gone").arg(classId));
    return {row->value(kClassId).toString(), row->value(kClassName).toString(), row->value(kUpperId).toString()};
}

std::variant<ClassRow, Taken> ClassStore::add(const QString& upperId, const QString& name)
{
    // The check and the write in one transaction, so the name is still free when
    // the row is stored.
    Transaction transaction(m_conn);
    // The empty QVariant leaves no row out of the comparison, as the new entry has none yet. Only
    // siblings count: the same name under another parent is accepted.
    if (takenElsewhere(m_conn, kClasses, kClassName, name, kClassId, QVariant(), kUpperId, upperId))
        return Taken{kClassName, name};
    // The root is no row; any other parent must still exist and stays until this is stored.
    if (upperId != kRootId)
        lockParentOrFail(m_conn, kClasses, kClassId, upperId);
    // The id is made before the insert, so the row, its log entry and the returned value all carry
    // the same one.
    const ClassRow stored{NewRecordID(), name, upperId};
    const QVariantMap row{{kClassId, stored.id}, {kClassName, stored.name}, {kUpperId, stored.upperId}};
    insertRow(m_conn, kClasses, row);
    logAdded(m_conn, kClasses, stored.id, row);
    transaction.commit();
    return stored;
}

// Commits nothing itself: both callers open the transaction first and commit only when a row comes
// back.
std::variant<ClassRow, Taken> ClassStore::writeName(const QString& classId, const QString& name)
{
    // Locked first, so that the name the log keeps as before is the one replaced.
    m_conn.lockRow(kClasses, kClassId, classId, Connection::RowLock::Update);
    ClassRow stored = row(classId);
    // Among its siblings as stored; its own row does not count, so a change of letter
    // case alone is saved.
    if (takenElsewhere(m_conn, kClasses, kClassName, name, kClassId, classId, kUpperId, stored.upperId))
        return Taken{kClassName, name};
    if (!updateRow(m_conn, kClasses, kClassId, classId, {{kClassName, name}}))
        throw Error(ErrorCode::RowNotFound, QStringLiteral("class %1 is gone").arg(classId));
    logChanged(m_conn, kClasses, classId, {{kClassName, stored.name}}, {{kClassName, name}});
    stored.name = name;
    return stored;
}

std::variant<ClassRow, Taken> ClassStore::rename(const QString& classId, const QString& name)
{
    Transaction transaction(m_conn);
    auto outcome = writeName(classId, name);
    if (std::holds_alternative<ClassRow>(outcome))
        transaction.commit();
    return outcome;
}

std::variant<ClassRow, Taken, Changed> ClassStore::rename(const QString& classId, const QString& name,
                                                          const QString& shownName)
{
    Transaction transaction(m_conn);
    // With shownName "A" and "B" stored by now, this gives Changed and leaves before writeName()
    // runs.
    switch (rowSince(m_conn, kClasses, kClassId, classId, {{kClassName, shownName}})) {
    case RowSince::Gone:
        throw Error(ErrorCode::RowNotFound, QStringLiteral("class %1 is gone").arg(classId));
    case RowSince::Changed:
        return Changed{};
    case RowSince::Same:
        break;
    }
    auto outcome = writeName(classId, name);
    // The two-way variant does not convert to the three-way one, so each alternative is taken out
    // and returned separately.
    if (const auto* taken = std::get_if<Taken>(&outcome))
        return *taken;
    transaction.commit();
    return std::get<ClassRow>(outcome);
}

ClassStore::Blocker ClassStore::blocker(const QString& classId)
{
    // Child entries are counted before students, so an entry with both reports Entries. With 0
    // children and 30 students the first test fails and the second returns Students.
    if (sCount(m_conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM Classes WHERE UpperID = ?"), {classId}) > 0)
        return Blocker::Entries;
    if (sCount(m_conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM students WHERE ClassID = ?"), {classId}) > 0)
        return Blocker::Students;
    return Blocker::None;
}

ClassStore::Blocker ClassStore::remove(const QString& classId)
{
    Transaction transaction(m_conn);
    // The lock comes before the counts in blocker(), so their answer still holds at the DELETE.
    // The values are kept for the log, as they are gone afterwards.
    const std::optional<QVariantMap> before =
        lockedRow(m_conn, kClasses, kClassId, classId, {kClassId, kClassName, kUpperId});
    const Blocker found = blocker(classId);
    if (found != Blocker::None)
        return found;
    // If another user has already deleted the row, no row is affected, nothing is logged and the
    // result is still None.
    if (m_conn.execute(QStringLiteral("DELETE FROM Classes WHERE ClassID = ?"), {classId}) > 0 && before)
        logDeleted(m_conn, kClasses, classId, *before);
    transaction.commit();
    return Blocker::None;
}

} // namespace qm
