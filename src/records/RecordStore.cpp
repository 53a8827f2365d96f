#include "records/RecordStore.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/Transaction.h"

#include <QStringList>

namespace qm {

namespace {

const QString kId = QStringLiteral("ID");
const QString kStuId = QStringLiteral("StuID");

} // namespace

RecordStore::RecordStore(Connection& conn, const records::RecordKind& kind) : m_conn(conn), m_kind(kind) {}

void RecordStore::openForClass(Recordset& rs, const QString& classId)
{
    openWhere(rs, QStringLiteral("students.ClassID = ?"), {classId});
}

void RecordStore::openForStudent(Recordset& rs, const QString& stuId)
{
    openWhere(rs, QStringLiteral("students.StuID = ?"), {stuId});
}

void RecordStore::openNone(Recordset& rs)
{
    openWhere(rs, QStringLiteral("1 = 0"), {});
}

void RecordStore::openWhere(Recordset& rs, const QString& condition, const QVariantList& params)
{
    // The inner join leaves out the records whose student is gone.
    const QString sql =
        QStringLiteral("SELECT %1.*, students.StuNo, students.StuName FROM %1 "
                       "INNER JOIN students ON %1.StuID = students.StuID WHERE %2 ORDER BY %3, %1.%4 DESC NULLS LAST")
            .arg(table(), condition, m_conn.orderByText(QStringLiteral("students.StuNo")),
                 QString::fromLatin1(m_kind.dateColumn()));
    rs.open(m_conn, sql, params, LockMode::BatchOptimistic);
}

void RecordStore::requireRecord(const QVariant& id)
{
    requireRow(m_conn, table(), kId, id);
}

QStringList RecordStore::valueColumns() const
{
    return {QString::fromLatin1(m_kind.dateColumn()), QString::fromLatin1(m_kind.textColumn(0)),
            QString::fromLatin1(m_kind.textColumn(1))};
}

void RecordStore::requireKnown(const QVariantMap& values) const
{
    const QStringList columns = valueColumns();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!columns.contains(it.key()))
            throw Error(ErrorCode::UnknownField, QStringLiteral("%1 has no value column %2").arg(table(), it.key()));
}

QVariantMap RecordStore::stored(const QVariant& id)
{
    const QStringList columns = QStringList{kId, kStuId} + valueColumns();
    QSqlQuery q = m_conn.query(
        QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(columns.join(QStringLiteral(", ")), table()), {id});
    if (!q.next())
        throw Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 is gone").arg(table(), id.toString()));
    QVariantMap row;
    for (int i = 0; i < columns.size(); ++i)
        row.insert(columns.at(i), q.value(i));
    return row;
}

QVariantMap RecordStore::add(const QString& stuId, const QVariantMap& values)
{
    requireKnown(values);
    const QStringList columns = valueColumns();
    const QString id = NewRecordID();
    QVariantList params{id, stuId};
    for (const QString& column : columns)
        params << values.value(column);
    Transaction transaction(m_conn);
    // Nothing is stored for a student another user has deleted meanwhile.
    lockParentOrFail(m_conn, QStringLiteral("students"), kStuId, stuId);
    m_conn.execute(QStringLiteral("INSERT INTO %1 (ID, StuID, %2) VALUES (?, ?, ?, ?, ?)")
                       .arg(table(), columns.join(QStringLiteral(", "))),
                   params);
    QVariantMap row = stored(id);
    transaction.commit();
    return row;
}

QVariantMap RecordStore::change(const QVariant& id, const QVariantMap& values)
{
    requireKnown(values);
    Transaction transaction(m_conn);
    if (!values.isEmpty()) {
        QStringList sets;
        QVariantList params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            sets << it.key() + QStringLiteral(" = ?");
            params << it.value();
        }
        params << id;
        // A record deleted meanwhile is a failure, not a silent no-op.
        if (m_conn.execute(
                QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(table(), sets.join(QStringLiteral(", "))),
                params) == 0)
            throw Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 is gone").arg(table(), id.toString()));
    }
    QVariantMap row = stored(id);
    transaction.commit();
    return row;
}

bool RecordStore::remove(const QVariant& id)
{
    Transaction transaction(m_conn);
    const qint64 deleted = m_conn.execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table()), {id});
    transaction.commit();
    return deleted > 0;
}

} // namespace qm
