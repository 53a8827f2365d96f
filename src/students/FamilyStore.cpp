/*
 * Reads and writes rows of the Family table over one connection. add(), change() and remove()
 * follow the same path: open a transaction, lock the row the write depends on, write, log the
 * write and commit last, so an exception on the way leaves before commit(). add() and change()
 * return the row read back through storedRow(), not the values handed in. openFamily() stands
 * apart and only fills the caller's recordset.
 */
#include "students/FamilyStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/RowValues.h"
#include "data/Transaction.h"
#include "domain/FamilyRows.h"
#include "students/RowUpdate.h"

#include <optional>

namespace qm {

namespace {

const QString kFamily = QStringLiteral("Family");
const QString kId = QStringLiteral("ID");
const QString kStuId = QStringLiteral("StuID");

// The columns a user edits, in the editor's order.
const QStringList& editedColumns()
{
    static const QStringList columns{QStringLiteral("Name"),         QStringLiteral("Sex"),
                                     QStringLiteral("Relationship"), QStringLiteral("Phone"),
                                     QStringLiteral("WorkingOrg"),   QStringLiteral("Memo")};
    return columns;
}

} // namespace

const QStringList& FamilyStore::columns()
{
    static const QStringList columns = QStringList{kId, kStuId} + editedColumns();
    return columns;
}

void FamilyStore::openFamily(Recordset& rs, const QString& stuId)
{
    // The same set is opened again for one student after another, so what it still holds is closed
    // first.
    rs.close();
    rs.open(m_conn, familyOfStudentSql(), {stuId}, LockMode::BatchOptimistic);
}

void FamilyStore::requireMember(const QVariant& id)
{
    requireRow(m_conn, kFamily, kId, id);
}

QVariantMap FamilyStore::add(const QString& stuId, const QVariantMap& values)
{
    // The names are checked before the transaction starts, so an unknown column raises without any
    // lock being taken.
    const QVariantMap edited = knownValues(kFamily, values, editedColumns());
    Transaction transaction(m_conn);
    // The lock has to come before the insert; otherwise the student could be deleted in between
    // and the member left without one.
    lockParentOrFail(m_conn, QStringLiteral("students"), kStuId, stuId);
    const QString id = NewRecordID();
    QVariantMap row = edited;
    // The keys are set after the check against editedColumns(), which lists neither of them, so
    // they never come from the caller's values.
    row.insert(kId, id);
    row.insert(kStuId, stuId);
    insertRow(m_conn, kFamily, row);
    QVariantMap stored = storedRow(id);
    logAdded(m_conn, kFamily, id, stored);
    transaction.commit();
    return stored;
}

UnlessChanged<QVariantMap> FamilyStore::change(const QVariantMap& current, const QVariantMap& values,
                                               Overwrite overwrite)
{
    const QVariantMap edited = knownValues(kFamily, values, editedColumns());
    // A missing ID and a null ID both become a null QVariant and are refused by the same test.
    const QVariant id = valueOf(current, kId).value_or(QVariant());
    if (id.isNull())
        throw Error(ErrorCode::NoCurrentRow, QStringLiteral("family member without an ID"));
    Transaction transaction(m_conn);
    // Only the edited columns are read here, so that the log compares like with like: an edit of
    // Phone and Memo logs those two, before and after.
    const std::optional<QVariantMap> before = lockedRow(m_conn, kFamily, kId, id, edited.keys());
    const UpdateOutcome written =
        before ? updateIfUnchanged(m_conn, kFamily, kId, id, current, edited, overwrite) : UpdateOutcome::Gone;
    switch (written) {
    case UpdateOutcome::Gone:
        throw Error(ErrorCode::RowNotFound, QStringLiteral("family member %1 is gone").arg(id.toString()));
    case UpdateOutcome::Changed:
        return Changed{};
    case UpdateOutcome::Written:
        break;
    }
    // Only Written gets here, and that needs a value in `before`, since an empty one was turned
    // into Gone; this is why it can be dereferenced below.
    QVariantMap stored = storedRow(id);
    logChanged(m_conn, kFamily, id.toString(), *before, pickColumns(stored, edited.keys()));
    transaction.commit();
    return stored;
}

void FamilyStore::remove(const QVariant& id)
{
    Transaction transaction(m_conn);
    const std::optional<QVariantMap> before = lockedRow(m_conn, kFamily, kId, id, columns());
    // Without a locked row the DELETE is not run at all. The full row was read beforehand because
    // the log needs it once it is gone from the table.
    if (!before || m_conn.execute(QStringLiteral("DELETE FROM Family WHERE ID = ?"), {id}) == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("family member %1 is gone").arg(id.toString()));
    logDeleted(m_conn, kFamily, id.toString(), *before);
    transaction.commit();
}

QVariantMap FamilyStore::storedRow(const QVariant& id)
{
    std::optional<QVariantMap> row = readRow(m_conn, kFamily, kId, id, columns());
    if (!row)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("family member %1 is gone").arg(id.toString()));
    return *row;
}

} // namespace qm
