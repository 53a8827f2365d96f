#include "evaluations/ScoreStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowSink.h"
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

// The rows of the ranking's read (identifier, rank stored, rank worked out): how many
// there are, and the changed ranks as the text of two JSON objects left open, by
// identifier, before and after. A rank is unchanged when the one stored is the same number.
class RankChanges final : public RowSink
{
public:
    qint64 ranked = 0;
    qint64 changed = 0;
    QString before = QStringLiteral("{");
    QString after = QStringLiteral("{");

    void fields(const QStringList&) override {}
    void null(int column) override
    {
        if (column == 1)
            m_old = QVariant();
    }
    void integer(int column, qint64 value, int) override
    {
        if (column == 2)
            m_new = value;
        else if (column == 1)
            m_old = value;
    }
    void real(int column, double value) override
    {
        if (column == 1)
            m_old = value;
    }
    void utf8(int column, const char* bytes, qsizetype size) override
    {
        if (column == 0)
            m_id = QString::fromUtf8(bytes, size);
        else if (column == 1)
            m_old = QString::fromUtf8(bytes, size);
    }
    void bytes(int column, QByteArray value) override { variant(column, value); }
    void variant(int column, const QVariant& value) override
    {
        if (column == 0)
            m_id = value.toString();
        else if (column == 1)
            m_old = value.isNull() ? QVariant() : value;
        else if (column == 2)
            m_new = value.toLongLong();
    }
    void endRow() override
    {
        ++ranked;
        if (!unchanged()) {
            const QString key = jsonString(m_id);
            if (changed++ > 0) {
                before += u',';
                after += u',';
            }
            before += key + u':' + (m_old.isValid() ? jsonValue(m_old) : QStringLiteral("null"));
            after += key + u':' + QString::number(m_new);
        }
        m_old = QVariant();
    }

private:
    bool unchanged() const
    {
        switch (m_old.typeId()) {
        case QMetaType::LongLong:
            return m_old.toLongLong() == m_new;
        case QMetaType::Double:
            return m_old.toDouble() == double(m_new);
        default:
            return m_old.isValid() && m_old.toString() == QString::number(m_new);
        }
    }

    QString m_id;
    QVariant m_old;
    qint64 m_new = 0;
};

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
    // One read works out the ranks and finds the evaluations whose rank they change;
    // only those are written, in one statement, and logged as one entry for the class:
    // by identifier, each rank before and after.
    const QString ranks = QStringLiteral("SELECT Score.ID, Score.SOrder, ROW_NUMBER() OVER (ORDER BY Score.STotal DESC "
                                         "NULLS LAST, %1) FROM Score INNER JOIN students ON Score.StuID = "
                                         "students.StuID WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = "
                                         "? AND students.ClassID = ?")
                              .arg(m_conn.orderByText(QStringLiteral("students.StuNo")));
    Transaction transaction(m_conn);
    // Rankings of one class one after the other, so that each entry's ranks before are
    // the ones the previous ranking left (SQLite's transaction holds the write lock already).
    if (m_conn.backend() == Backend::PostgreSQL)
        m_conn.lockRow(QStringLiteral("Classes"), QStringLiteral("ClassID"), classId, Connection::RowLock::Update);
    RankChanges changes;
    streamRows(m_conn, ranks, {term.firstYear, term.secondYear, term.term, classId}, changes);
    if (changes.changed > 0) {
        const QString newRanks = changes.after + u'}';
        const QString write =
            m_conn.backend() == Backend::SQLite
                ? QStringLiteral("UPDATE Score SET SOrder = ranked.value FROM json_each(?) AS ranked "
                                 "WHERE Score.ID = ranked.key")
                : QStringLiteral("UPDATE Score SET SOrder = ranked.value::integer FROM json_each_text(?::json) AS "
                                 "ranked WHERE Score.ID = ranked.key");
        m_conn.execute(write, {newRanks});
        // The term on both sides: what was ranked, not a change.
        const QString ranked = QStringLiteral(",\"term\":") +
                               jsonString(QStringLiteral("%1-%2 %3").arg(term.firstYear, term.secondYear, term.term)) +
                               u'}';
        writeLogJson(m_conn, kScore, classId, ChangeAction::Change, changes.before + ranked, changes.after + ranked);
    }
    transaction.commit();
    return changes.ranked;
}

} // namespace qm
