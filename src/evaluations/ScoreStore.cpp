#include "evaluations/ScoreStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/RowValues.h"
#include "data/Transaction.h"
#include "domain/ScoreFields.h"

#include <QSqlQuery>

namespace qm {

namespace {

const QString kStudents = QStringLiteral("students");
const QString kStuId = QStringLiteral("StuID");
const QString kScore = QStringLiteral("Score");
const QString kId = QStringLiteral("ID");

QStringList valueColumns()
{
    return columnsOf(kScoreFields);
}

// The columns that pick one student's evaluation for one school year and term.
QVariantMap termOfStudent(const SchoolTerm& term, const QString& stuId)
{
    return {{QStringLiteral("SYear1"), term.firstYear},
            {QStringLiteral("SYear2"), term.secondYear},
            {QStringLiteral("STerm"), term.term},
            {kStuId, stuId}};
}

} // namespace

bool consecutiveYears(const SchoolTerm& term)
{
    return term.secondYear.toInt() == term.firstYear.toInt() + 1;
}

ScoreStore::ScoreStore(Connection& conn) : m_conn(conn) {}

QStringList ScoreStore::columns()
{
    return QStringList{kId, kStuId, QStringLiteral("SYear1"), QStringLiteral("SYear2"), QStringLiteral("STerm")} +
           valueColumns();
}

std::optional<QVariantMap> ScoreStore::find(const SchoolTerm& term, const QString& stuId)
{
    return readRowWhere(m_conn, kScore, termOfStudent(term, stuId), columns());
}

QVariantMap ScoreStore::read(const QString& id)
{
    std::optional<QVariantMap> found = readRow(m_conn, kScore, kId, id, columns());
    if (!found)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("Score %1 is gone").arg(id));
    return *found;
}

QVariantMap ScoreStore::add(const SchoolTerm& term, const QString& stuId, const QVariantMap& values)
{
    const QVariantMap given = knownValues(kScore, values, valueColumns());
    const QString id = NewRecordID();
    QVariantMap inserted = termOfStudent(term, stuId);
    inserted.insert(kId, id);
    for (const QString& column : valueColumns())
        inserted.insert(column, given.value(column));

    Transaction transaction(m_conn);
    // Nothing is stored for a student another user has deleted meanwhile.
    lockParentOrFail(m_conn, kStudents, kStuId, stuId);
    // The table holds one evaluation per student and term: one stored meanwhile by
    // another user makes the insert fail.
    insertRow(m_conn, kScore, inserted);
    QVariantMap stored = read(id);
    logAdded(m_conn, kScore, id, stored);
    transaction.commit();
    return stored;
}

std::optional<QVariantMap> ScoreStore::change(const QString& id, const QVariantMap& values)
{
    const QVariantMap given = knownValues(kScore, values, valueColumns());
    Transaction transaction(m_conn);
    const std::optional<QVariantMap> was = lockedRow(m_conn, kScore, kId, id, given.keys());
    if (!was || !updateRow(m_conn, kScore, kId, id, given))
        return std::nullopt;
    std::optional<QVariantMap> stored = readRow(m_conn, kScore, kId, id, columns());
    if (stored)
        logChanged(m_conn, kScore, id, *was, pickColumns(*stored, given.keys()));
    transaction.commit();
    return stored;
}

UnlessChanged<std::optional<QVariantMap>> ScoreStore::change(const QString& id, const QVariantMap& values,
                                                             const QVariantMap& shown)
{
    const QVariantMap given = knownValues(kScore, values, valueColumns());
    Transaction transaction(m_conn);
    switch (rowSince(m_conn, kScore, kId, id, shown)) {
    case RowSince::Gone:
        return std::optional<QVariantMap>();
    case RowSince::Changed:
        return Changed{};
    case RowSince::Same:
        break;
    }
    const std::optional<QVariantMap> was = lockedRow(m_conn, kScore, kId, id, given.keys());
    if (!was || !updateRow(m_conn, kScore, kId, id, given))
        return std::optional<QVariantMap>();
    std::optional<QVariantMap> stored = readRow(m_conn, kScore, kId, id, columns());
    if (stored)
        logChanged(m_conn, kScore, id, *was, pickColumns(*stored, given.keys()));
    transaction.commit();
    return stored;
}

bool ScoreStore::remove(const QString& id)
{
    Transaction transaction(m_conn);
    const std::optional<QVariantMap> was = lockedRow(m_conn, kScore, kId, id, columns());
    const qint64 deleted = m_conn.execute(QStringLiteral("DELETE FROM Score WHERE ID = ?"), {id});
    if (deleted > 0 && was)
        logDeleted(m_conn, kScore, id, *was);
    transaction.commit();
    return deleted > 0;
}

qint64 ScoreStore::rank(const SchoolTerm& term, const QString& classId)
{
    // One statement: the ranks are worked out and written together.
    const QString sql =
        QStringLiteral("UPDATE Score SET SOrder = ranked.rk FROM ("
                       "SELECT Score.ID AS rid, ROW_NUMBER() OVER (ORDER BY Score.STotal DESC NULLS LAST, %1) AS rk "
                       "FROM Score INNER JOIN students ON Score.StuID = students.StuID "
                       "WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ? AND students.ClassID = ?"
                       ") AS ranked WHERE Score.ID = ranked.rid")
            .arg(m_conn.orderByText(QStringLiteral("students.StuNo")));
    const QVariantList params{term.firstYear, term.secondYear, term.term, classId};
    Transaction transaction(m_conn);
    // The ranks before and the ones the statement gives, read in one query beforehand, so
    // that the ranking is logged as one entry: the evaluations whose rank it changes, by
    // identifier, with their ranks before and after (an entry per row would cost several
    // times the ranking itself).
    QVariantMap before;
    QVariantMap after;
    const QString ranks = QStringLiteral("SELECT Score.ID, Score.SOrder, ROW_NUMBER() OVER (ORDER BY Score.STotal DESC "
                                         "NULLS LAST, %1) FROM Score INNER JOIN students ON Score.StuID = "
                                         "students.StuID WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = "
                                         "? AND students.ClassID = ?")
                              .arg(m_conn.orderByText(QStringLiteral("students.StuNo")));
    for (QSqlQuery q = m_conn.query(ranks, params); q.next();) {
        const QVariant old = q.value(1);
        const qint64 now = q.value(2).toLongLong();
        if (!old.isNull() && old.toLongLong() == now)
            continue;
        before.insert(q.value(0).toString(), old.isNull() ? QVariant() : old);
        after.insert(q.value(0).toString(), now);
    }
    const qint64 count = m_conn.execute(sql, params);
    if (std::optional<LogEntry> entry = changeEntry(kScore, classId, before, after)) {
        // The term on both sides: what was ranked, not a change.
        const QString ranked = QStringLiteral("%1-%2 %3").arg(term.firstYear, term.secondYear, term.term);
        entry->before.insert(QStringLiteral("term"), ranked);
        entry->after.insert(QStringLiteral("term"), ranked);
        writeLog(m_conn, *entry);
    }
    transaction.commit();
    return count;
}

} // namespace qm
