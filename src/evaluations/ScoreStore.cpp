#include "evaluations/ScoreStore.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/RowChecks.h"
#include "data/Transaction.h"
#include "domain/ScoreFields.h"

namespace qm {

namespace {

const QString kStudents = QStringLiteral("students");
const QString kStuId = QStringLiteral("StuID");

// The columns that pick one student's evaluation for one school year and term.
const QString kTermOfStudent = QStringLiteral("SYear1 = ? AND SYear2 = ? AND STerm = ? AND StuID = ?");

QStringList valueColumns()
{
    QStringList out;
    for (const Field& f : kScoreFields)
        out << QString::fromLatin1(f.column);
    return out;
}

void requireValueColumns(const QVariantMap& values)
{
    const QStringList known = valueColumns();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!known.contains(it.key()))
            throw Error(ErrorCode::UnknownField, QStringLiteral("Score has no value column %1").arg(it.key()));
}

} // namespace

bool consecutiveYears(const SchoolTerm& term)
{
    return term.secondYear.toInt() == term.firstYear.toInt() + 1;
}

ScoreStore::ScoreStore(Connection& conn) : m_conn(conn) {}

QStringList ScoreStore::columns()
{
    return QStringList{QStringLiteral("ID"), kStuId, QStringLiteral("SYear1"), QStringLiteral("SYear2"),
                       QStringLiteral("STerm")} +
           valueColumns();
}

std::optional<QVariantMap> ScoreStore::row(const QString& condition, const QVariantList& params)
{
    const QStringList names = columns();
    QSqlQuery q =
        m_conn.query(QStringLiteral("SELECT %1 FROM Score WHERE %2").arg(names.join(u", "), condition), params);
    if (!q.next())
        return std::nullopt;
    QVariantMap out;
    for (int i = 0; i < names.size(); ++i)
        out.insert(names.at(i), q.value(i));
    return out;
}

std::optional<QVariantMap> ScoreStore::find(const SchoolTerm& term, const QString& stuId)
{
    return row(kTermOfStudent, {term.firstYear, term.secondYear, term.term, stuId});
}

QVariantMap ScoreStore::read(const QString& id)
{
    std::optional<QVariantMap> found = row(QStringLiteral("ID = ?"), {id});
    if (!found)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("Score %1 is gone").arg(id));
    return *found;
}

QVariantMap ScoreStore::add(const SchoolTerm& term, const QString& stuId, const QVariantMap& values)
{
    requireValueColumns(values);
    const QStringList names = columns();
    const QString id = NewRecordID();
    QVariantList params{id, stuId, term.firstYear, term.secondYear, term.term};
    for (const QString& column : valueColumns())
        params << values.value(column);

    Transaction transaction(m_conn);
    // Nothing is stored for a student another user has deleted meanwhile.
    lockParentOrFail(m_conn, kStudents, kStuId, stuId);
    // The table holds one evaluation per student and term: one stored meanwhile by
    // another user makes the insert fail.
    m_conn.execute(QStringLiteral("INSERT INTO Score (%1) VALUES (%2)")
                       .arg(names.join(u", "), QStringList(names.size(), QStringLiteral("?")).join(u", ")),
                   params);
    QVariantMap stored = read(id);
    transaction.commit();
    return stored;
}

std::optional<QVariantMap> ScoreStore::change(const QString& id, const QVariantMap& values)
{
    requireValueColumns(values);
    Transaction transaction(m_conn);
    if (!values.isEmpty()) {
        QStringList sets;
        QVariantList params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            sets << it.key() + QStringLiteral(" = ?");
            params << it.value();
        }
        params << id;
        if (m_conn.execute(QStringLiteral("UPDATE Score SET %1 WHERE ID = ?").arg(sets.join(u", ")), params) == 0)
            return std::nullopt;
    }
    std::optional<QVariantMap> stored = row(QStringLiteral("ID = ?"), {id});
    transaction.commit();
    return stored;
}

bool ScoreStore::remove(const QString& id)
{
    Transaction transaction(m_conn);
    const qint64 deleted = m_conn.execute(QStringLiteral("DELETE FROM Score WHERE ID = ?"), {id});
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
    Transaction transaction(m_conn);
    const qint64 ranked = m_conn.execute(sql, {term.firstYear, term.secondYear, term.term, classId});
    transaction.commit();
    return ranked;
}

} // namespace qm
