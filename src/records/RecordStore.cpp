/*
 * Builds the reads over one record table joined to students, and adds, changes and deletes single
 * records in it. The table and column names come from the kind, so the same code serves every
 * kind. Reads take two routes, an opened set or a statement for paged reading, and the join,
 * conditions and order must stay alike in both. Each write runs in its own transaction: it writes
 * the row, logs the change and then commits, so an exception on the way skips the commit. Adding
 * and changing also read the row back before logging it.
 */
#include "records/RecordStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/PagedQuery.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/RowValues.h"
#include "data/Transaction.h"

#include <QStringList>

namespace qm {

namespace {

const QString kId = QStringLiteral("ID");
const QString kStuId = QStringLiteral("StuID");

Error gone(const QString& table, const QVariant& id)
{
    return Error(ErrorCode::RowNotFound, QStringLiteral("%1 %2 is gone").arg(table, id.toString()));
}

} // namespace

// Both arguments are kept as references, so the connection and the kind must outlive the store.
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
    // The condition is false for every row, so the set comes back empty but still has its columns.
    openWhere(rs, QStringLiteral("1 = 0"), {});
}

// The condition is spliced into the SQL text, so it must be fixed text with a ? for each entry of
// `params`; values such as a class ID travel only in `params`.
void RecordStore::openWhere(Recordset& rs, const QString& condition, const QVariantList& params)
{
    // The inner join leaves out the records whose student is gone; the ID orders
    // the records of a student on the same date, as the paged reading does.
    const QString sql =
        QStringLiteral("SELECT %1.*, students.StuNo, students.StuName FROM %1 INNER JOIN students ON %1.StuID = "
                       "students.StuID WHERE %2 ORDER BY %3, %1.%4 DESC NULLS LAST, %1.ID")
            .arg(table(), condition, m_conn.orderByText(QStringLiteral("students.StuNo")),
                 QString::fromLatin1(m_kind.dateColumn()));
    rs.open(m_conn, sql, params, LockMode::BatchOptimistic);
}

PagedStatement RecordStore::pagedForClass(const QString& classId) const
{
    return pagedWhere(QStringLiteral("students.ClassID = ?"), {classId});
}

PagedStatement RecordStore::pagedForStudent(const QString& stuId) const
{
    return pagedWhere(QStringLiteral("students.StuID = ?"), {stuId});
}

PagedStatement RecordStore::pagedNone() const
{
    return pagedWhere(QStringLiteral("1 = 0"), {});
}

PagedStatement RecordStore::pagedWhere(const QString& condition, const QVariantList& params) const
{
    const QString t = table();
    const QString date = t + QLatin1Char('.') + QString::fromLatin1(m_kind.dateColumn());
    PagedStatement st;
    st.columns = QStringLiteral("%1.*, students.StuNo, students.StuName").arg(t);
    // The inner join leaves out the records whose student is gone.
    st.fromWhere =
        QStringLiteral(" FROM %1 INNER JOIN students ON %1.StuID = students.StuID WHERE %2").arg(t, condition);
    st.values = params;
    st.keyField = kId;
    st.keyExpression = t + QStringLiteral(".ID");
    const PagedColumn stuNo{QStringLiteral("StuNo"), QStringLiteral("students.StuNo"), true};
    // The date holds yyyy-mm-dd text, which orders as the dates do by value.
    const PagedColumn dated{QString::fromLatin1(m_kind.dateColumn()), date, false};
    // The order openWhere spells out in SQL: student number ascending, then newest date first.
    st.defaultOrder = {{stuNo, Qt::AscendingOrder}, {dated, Qt::DescendingOrder}};
    st.sortable = {stuNo, {QStringLiteral("StuName"), QStringLiteral("students.StuName"), true}, dated};
    for (int i = 0; i < 2; ++i) {
        const QString column = QString::fromLatin1(m_kind.textColumn(i));
        st.sortable.append({column, t + QLatin1Char('.') + column, true});
    }
    st.mode = LockMode::BatchOptimistic;
    return st;
}

void RecordStore::requireRecord(const QVariant& id)
{
    requireRow(m_conn, table(), kId, id);
}

// The columns a caller may set. add and both forms of change pass this list to knownValues, and
// stored puts ID and StuID in front of it.
QStringList RecordStore::valueColumns() const
{
    return {QString::fromLatin1(m_kind.dateColumn()), QString::fromLatin1(m_kind.textColumn(0)),
            QString::fromLatin1(m_kind.textColumn(1))};
}

// Called inside the writer's open transaction, so it sees the row just written, and a throw here
// leaves before the commit.
QVariantMap RecordStore::stored(const QVariant& id)
{
    std::optional<QVariantMap> row = readRow(m_conn, table(), kId, id, QStringList{kId, kStuId} + valueColumns());
    if (!row)
        throw gone(table(), id);
    return *row;
}

QVariantMap RecordStore::add(const QString& stuId, const QVariantMap& values)
{
    const QVariantMap given = knownValues(table(), values, valueColumns());
    const QString id = NewRecordID();
    QVariantMap inserted{{kId, id}, {kStuId, stuId}};
    // A column missing from `given` yields an invalid QVariant. With only the date given, the row
    // still has five entries, and both texts are null.
    for (const QString& column : valueColumns())
        inserted.insert(column, given.value(column));
    Transaction transaction(m_conn);
    // Nothing is stored for a student another user has deleted meanwhile.
    lockParentOrFail(m_conn, QStringLiteral("students"), kStuId, stuId);
    insertRow(m_conn, table(), inserted);
    QVariantMap row = stored(id);
    logAdded(m_conn, table(), id, row);
    transaction.commit();
    return row;
}

QVariantMap RecordStore::change(const QVariant& id, const QVariantMap& values)
{
    const QVariantMap given = knownValues(table(), values, valueColumns());
    Transaction transaction(m_conn);
    // A record deleted meanwhile is a failure, not a silent no-op.
    const std::optional<QVariantMap> was = lockedRow(m_conn, table(), kId, id, given.keys());
    // When no row was found, the update is not attempted.
    if (!was || !updateRow(m_conn, table(), kId, id, given))
        throw gone(table(), id);
    QVariantMap row = stored(id);
    // The new values are cut down to the given columns, so the log compares the same columns
    // before and after.
    logChanged(m_conn, table(), id.toString(), *was, pickColumns(row, given.keys()));
    transaction.commit();
    return row;
}

UnlessChanged<QVariantMap> RecordStore::change(const QVariant& id, const QVariantMap& values, const QVariantMap& shown)
{
    const QVariantMap given = knownValues(table(), values, valueColumns());
    // The value columns the editor showed, under the names they are read by.
    QVariantMap before;
    // Picks the value columns out of the shown row and drops others such as StuName. A key
    // differing only in letter case is renamed to the kind's spelling; a value column that `shown`
    // lacks stays out of the comparison.
    for (const QString& column : valueColumns())
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            if (it.key().compare(column, Qt::CaseInsensitive) == 0)
                before.insert(column, it.value());
    Transaction transaction(m_conn);
    // The comparison comes before the update and in the same transaction. Changed leaves without a
    // commit, with nothing written yet.
    switch (rowSince(m_conn, table(), kId, id, before)) {
    case RowSince::Gone:
        throw gone(table(), id);
    case RowSince::Changed:
        return Changed{};
    case RowSince::Same:
        break;
    }
    const std::optional<QVariantMap> was = lockedRow(m_conn, table(), kId, id, given.keys());
    if (!was || !updateRow(m_conn, table(), kId, id, given))
        throw gone(table(), id);
    QVariantMap row = stored(id);
    logChanged(m_conn, table(), id.toString(), *was, pickColumns(row, given.keys()));
    transaction.commit();
    return row;
}

bool RecordStore::remove(const QVariant& id)
{
    Transaction transaction(m_conn);
    // The whole record is read before the DELETE, because the log needs its values afterwards.
    const std::optional<QVariantMap> was =
        lockedRow(m_conn, table(), kId, id, QStringList{kId, kStuId} + valueColumns());
    const qint64 deleted = m_conn.execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table()), {id});
    if (deleted > 0 && was)
        logDeleted(m_conn, table(), id.toString(), *was);
    // Commits even when no row was deleted; a missing record gives false here, where change
    // throws.
    transaction.commit();
    return deleted > 0;
}

} // namespace qm
