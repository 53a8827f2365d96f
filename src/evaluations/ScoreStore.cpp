#include "evaluations/ScoreStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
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

QString ScoreStore::termOfClassSql() const
{
    QStringList columns{QStringLiteral("students.StuNo"), QStringLiteral("students.StuName")};
    for (const Field& f : kScoreFields)
        columns << QStringLiteral("Score.") + QLatin1String(f.column);
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM Score INNER JOIN students ON Score.StuID = students.StuID WHERE Score.SYear1 = ? AND "
                          "Score.SYear2 = ? AND Score.STerm = ? AND students.ClassID = ? ORDER BY ") +
           m_conn.orderByText(QStringLiteral("students.StuNo")) + QStringLiteral(", Score.ID");
}

QVariantList ScoreStore::termOfClassValues(const SchoolTerm& term, const QString& classId)
{
    return {term.firstYear, term.secondYear, term.term, classId};
}

qint64 ScoreStore::rank(const SchoolTerm& term, const QString& classId)
{
    // The ranks worked out, by total, then number, for the class's evaluations of the term.
    const QString ranks =
        QStringLiteral(
            "SELECT Score.ID AS rid, Score.SOrder AS wasrank, ROW_NUMBER() OVER (ORDER BY Score.STotal "
            "DESC NULLS LAST, %1) AS newrank FROM Score INNER JOIN students ON Score.StuID = students.StuID WHERE "
            "Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ? AND students.ClassID = ?")
            .arg(m_conn.orderByText(QStringLiteral("students.StuNo")));
    const QVariantList ranksValues{term.firstYear, term.secondYear, term.term, classId};
    // Only the evaluations whose rank changes are written, and logged as one entry for
    // the class: by identifier, each rank before and after, and the term on both sides
    // (what was ranked, not a change).
    const QString termPair = QStringLiteral(",\"term\":") +
                             jsonString(QStringLiteral("%1-%2 %3").arg(term.firstYear, term.secondYear, term.term)) +
                             u'}';
    Transaction transaction(m_conn);
    if (m_conn.backend() == Backend::PostgreSQL) {
        // Rankings of one class one after the other, so that each entry's ranks before
        // are the ones the previous ranking left; the lock comes first, as a statement
        // of its own, so that the ranking's read sees what the previous one committed.
        m_conn.lockRow(QStringLiteral("Classes"), QStringLiteral("ClassID"), classId, Connection::RowLock::Update);
        // One statement reads the ranks, writes the changed ones and logs them, its
        // JSON built by the server: no rank goes to the client and back.
        const LogInsert log = logInsertSelect(
            m_conn, kScore, classId, ChangeAction::Change,
            QStringLiteral("'{' || string_agg(to_json(rid)::text || ':' || COALESCE(wasrank::text, 'null'), ',') || ?"),
            QStringLiteral("'{' || string_agg(to_json(rid)::text || ':' || newrank::text, ',') || ?"),
            QStringLiteral("FROM changed HAVING COUNT(*) > 0"));
        const QString sql = QStringLiteral("WITH ranked AS (%1), changed AS (UPDATE Score SET SOrder = ranked.newrank "
                                           "FROM ranked WHERE Score.ID = ranked.rid AND Score.SOrder IS DISTINCT FROM "
                                           "ranked.newrank RETURNING ranked.rid, ranked.wasrank, ranked.newrank), "
                                           "logged AS (%2) SELECT COUNT(*) FROM ranked")
                                .arg(ranks, log.sql);
        QSqlQuery counted = m_conn.query(sql, ranksValues + log.values + QVariantList{termPair, termPair});
        const qint64 ranked = counted.next() ? counted.value(0).toLongLong() : 0;
        counted.finish();
        transaction.commit();
        return ranked;
    }
    // SQLite (whose transaction holds the write lock already): one read counts the
    // evaluations and writes the changed ranks' JSON; only those ranks are written, in
    // one statement, and the entry is that JSON.
    QSqlQuery read = m_conn.query(
        QStringLiteral("SELECT COUNT(*), COUNT(*) FILTER (WHERE %2), json_group_object(rid, wasrank) FILTER "
                       "(WHERE %2), json_group_object(rid, newrank) FILTER (WHERE %2) FROM (%1)")
            .arg(ranks, QStringLiteral("wasrank IS NOT newrank")),
        ranksValues);
    if (!read.next())
        throw Error(ErrorCode::Unexpected, QStringLiteral("the ranking's read gave no row"));
    const qint64 ranked = read.value(0).toLongLong();
    const qint64 changed = read.value(1).toLongLong();
    const QString before = read.value(2).toString();
    const QString after = read.value(3).toString();
    read.finish();
    if (changed > 0) {
        m_conn.execute(QStringLiteral("UPDATE Score SET SOrder = ranked.value FROM json_each(?) AS ranked "
                                      "WHERE Score.ID = ranked.key"),
                       {after});
        // The objects as read, their closing brace giving way to the term's pair.
        writeLogJson(m_conn, kScore, classId, ChangeAction::Change, before.chopped(1) + termPair,
                     after.chopped(1) + termPair);
    }
    transaction.commit();
    return ranked;
}

} // namespace qm
