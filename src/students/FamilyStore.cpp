#include "students/FamilyStore.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/Transaction.h"
#include "students/RowUpdate.h"

#include <algorithm>
#include <optional>

namespace qm {

namespace {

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

// The editor's values under the store's column names; any other name raises.
QVariantMap editedValues(const QVariantMap& values)
{
    QVariantMap edited;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto column = std::find_if(editedColumns().cbegin(), editedColumns().cend(), [&](const QString& c) {
            return c.compare(it.key(), Qt::CaseInsensitive) == 0;
        });
        if (column == editedColumns().cend())
            throw Error(ErrorCode::UnknownField, QStringLiteral("family column %1").arg(it.key()));
        edited.insert(*column, it.value());
    }
    return edited;
}

} // namespace

const QStringList& FamilyStore::columns()
{
    static const QStringList columns = QStringList{kId, kStuId} + editedColumns();
    return columns;
}

void FamilyStore::openFamily(Recordset& rs, const QString& stuId)
{
    rs.close();
    rs.open(m_conn, QStringLiteral("SELECT * FROM Family WHERE StuID = ?"), {stuId}, LockMode::BatchOptimistic);
}

void FamilyStore::requireMember(const QVariant& id)
{
    requireRow(m_conn, QStringLiteral("Family"), kId, id);
}

QVariantMap FamilyStore::add(const QString& stuId, const QVariantMap& values)
{
    const QVariantMap edited = editedValues(values);
    Transaction transaction(m_conn);
    lockParentOrFail(m_conn, QStringLiteral("students"), kStuId, stuId);
    const QString id = NewRecordID();
    QStringList names{kId, kStuId};
    QStringList marks{QStringLiteral("?"), QStringLiteral("?")};
    QVariantList params{id, stuId};
    for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
        if (it.value().isNull())
            continue; // left null, as the table has no defaults
        names << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    m_conn.execute(QStringLiteral("INSERT INTO Family (%1) VALUES (%2)")
                       .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   params);
    QVariantMap stored = storedRow(id);
    transaction.commit();
    return stored;
}

QVariantMap FamilyStore::change(const QVariantMap& current, const QVariantMap& values)
{
    const QVariantMap edited = editedValues(values);
    const QVariant id = valueOf(current, kId).value_or(QVariant());
    if (id.isNull())
        throw Error(ErrorCode::NoCurrentRow, QStringLiteral("family member without an ID"));
    Transaction transaction(m_conn);
    if (!updateIfUnchanged(m_conn, QStringLiteral("Family"), kId, id, current, edited))
        throw Error(ErrorCode::RowNotFound,
                    QStringLiteral("family member %1 is gone or was changed").arg(id.toString()));
    QVariantMap stored = storedRow(id);
    transaction.commit();
    return stored;
}

void FamilyStore::remove(const QVariant& id)
{
    if (m_conn.execute(QStringLiteral("DELETE FROM Family WHERE ID = ?"), {id}) == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("family member %1 is gone").arg(id.toString()));
}

QVariantMap FamilyStore::storedRow(const QVariant& id)
{
    Recordset rs;
    rs.open(m_conn, QStringLiteral("SELECT %1 FROM Family WHERE ID = ?").arg(columns().join(QStringLiteral(", "))),
            {id});
    if (rs.recordCount() == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("family member %1 is gone").arg(id.toString()));
    QVariantMap row;
    for (const QString& column : columns())
        row.insert(column, rs.value(column));
    return row;
}

} // namespace qm
