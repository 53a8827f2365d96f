#include "import/StudentWrite.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/PgDirect.h"
#include "data/Progress.h"
#include "data/RecordId.h"
#include "data/RowChecks.h"
#include "data/TextOrder.h"
#include "data/Transaction.h"
#include "domain/StudentFields.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

namespace qm::importing {

namespace {

// Rows per INSERT: 19 values each stays far below every backend's limit of bound values.
constexpr int kRowsPerStatement = 50;

// Rows per COPY on PostgreSQL; their change log entries follow by one COPY of their own.
constexpr int kRowsPerCopy = 10000;

// The PostgreSQL advisory lock that every import's write holds to its end
// ("qmimport"): two imports write one after the other, so the second sees the
// numbers of the first instead of meeting its rows in the unique index in another
// order (a deadlock).
constexpr qint64 kImportLock = 0x716D696D706F7274;

QSet<QString> storedNumbers(qm::Connection& conn)
{
    QSet<QString> numbers;
    QSqlQuery q = conn.query(QStringLiteral("SELECT StuNo FROM students"));
    while (q.next())
        numbers.insert(qm::foldCase(q.value(0).toString()));
    return numbers;
}

// The columns of the insert, in the order of its bound values.
QStringList insertColumns()
{
    QStringList columns{QStringLiteral("StuID"), QStringLiteral("ClassID")};
    for (const qm::Field& f : qm::kStudentRowFields)
        columns << QString::fromLatin1(f.column);
    return columns;
}

QString insertStatement(int rows)
{
    const QStringList columns = insertColumns();
    const QString one = QStringLiteral("(") + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                        QStringLiteral(")");
    return QStringLiteral("INSERT INTO students (%1) VALUES %2")
        .arg(columns.join(QStringLiteral(", ")), QStringList(rows, one).join(QStringLiteral(", ")));
}

// The first of the rows' numbers that is stored now, if any.
std::optional<qm::Taken> takenNow(qm::Connection& conn, const QList<const StudentRow*>& chosen)
{
    const QSet<QString> taken = storedNumbers(conn);
    for (const StudentRow* r : chosen)
        if (taken.contains(qm::foldCase(r->values[kNoColumn])))
            return qm::Taken{QStringLiteral("StuNo"), r->values[kNoColumn]};
    return std::nullopt;
}

// A new record identifier, drawn again on a repeat: identifiers made within one
// second differ only in their random part.
QString newIdentifier(QSet<QString>& identifiers)
{
    QString id = qm::NewRecordID();
    while (identifiers.contains(id))
        id = qm::NewRecordID();
    identifiers.insert(id);
    return id;
}

// A student's values as they are stored: a new identifier, the class, then the cells
// in insertColumns() order, an empty cell as empty text. Returns the index of the one
// value stored as null (an empty date), or -1.
using StoredValues = std::array<QString, 2 + kValueCount>;
int storedValues(StoredValues& values, const StudentRow& r, QSet<QString>& identifiers)
{
    values[0] = newIdentifier(identifiers);
    values[1] = r.classId;
    for (int c = 0; c < kValueCount; ++c)
        values[2 + c] = r.values[c].isNull() ? QStringLiteral("") : r.values[c];
    return values[2 + kBirthColumn].isEmpty() ? 2 + kBirthColumn : -1;
}

// The change log's "after" of an imported student as JSON text, built straight from
// its values (the keys in the order the log writes an object's), without a map and a
// document per row: most of an import's time otherwise.
class AddedJson final
{
public:
    explicit AddedJson(const QStringList& columns) : m_order(columns.size())
    {
        std::iota(m_order.begin(), m_order.end(), 0);
        std::sort(m_order.begin(), m_order.end(), [&](int a, int b) { return columns.at(a) < columns.at(b); });
        for (const QString& column : columns)
            m_keys << qm::jsonString(column) + QLatin1Char(':');
    }
    // `values` in the columns' order; the one at `nullAt` (when not -1) is null.
    template <typename Values> QString operator()(const Values& values, int nullAt) const
    {
        QString after;
        after.reserve(512);
        after += QLatin1Char('{');
        for (const int k : m_order) {
            if (after.size() > 1)
                after += QLatin1Char(',');
            after += m_keys.at(k);
            after += k == nullAt ? QStringLiteral("null") : qm::jsonString(values[k]);
        }
        after += QLatin1Char('}');
        return after;
    }

private:
    QList<int> m_order;
    QStringList m_keys;
};

// On PostgreSQL the rows stream to the server by COPY, which stores them while the
// next ones are made, and each batch's change log entries follow by COPY too. The
// values and the entries are those of the statements on SQLite. The progress hears
// of the rows once the server has stored them: the first batch is as small as a
// statement on SQLite, so that the window shows progress (and a Cancel is heard)
// at once, and each batch after it as large as the rows written before it, up to
// kRowsPerCopy.
void copyChosen(qm::Connection& conn, const QList<const StudentRow*>& chosen, qm::Progress& progress)
{
    const QStringList columns = insertColumns();
    const AddedJson json(columns);

    QSet<QString> identifiers;
    const int total = int(chosen.size());
    StoredValues values;
    for (int written = 0; written < total;) {
        const int n = std::min(std::clamp(written, kRowsPerStatement, kRowsPerCopy), total - written);
        QList<qm::JsonEntry> logged;
        logged.reserve(n);
        {
            qm::pg::CopyIn copy(conn, QStringLiteral("students"), columns);
            for (int i = written; i < written + n; ++i) {
                const int nullAt = storedValues(values, *chosen[i], identifiers);
                const QString after = json(values, nullAt);
                for (int k = 0; k < int(values.size()); ++k) {
                    if (k == nullAt)
                        copy.addNull();
                    else
                        copy.add(values[k]);
                }
                copy.endRow();
                logged.append({values[0], QString(), after});
            }
            copy.finish();
        }
        qm::writeLogJson(conn, QStringLiteral("students"), qm::ChangeAction::Add, logged);
        written += n;
        progress.advanceOrCancel(written);
    }
}

WriteOutcome writeChosen(qm::Connection& conn, const QList<const StudentRow*>& chosen, qm::ProgressSink* sink)
{
    qm::Transaction transaction(conn);
    if (conn.backend() == qm::Backend::PostgreSQL) {
        QSqlQuery lock(conn.database());
        lock.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        lock.bindValue(0, kImportLock);
        if (!lock.exec())
            conn.raise(lock.lastError(), QStringLiteral("lock the student import"));
    }
    // The classes locked in one order, by identifier.
    QSet<QString> classSet;
    for (const StudentRow* r : chosen)
        classSet.insert(r->classId);
    QStringList classes(classSet.cbegin(), classSet.cend());
    classes.sort();
    for (const QString& id : classes)
        qm::lockParentOrFail(conn, QStringLiteral("Classes"), QStringLiteral("ClassID"), id);
    // Inside the transaction the numbers stored meanwhile are seen: checked again.
    if (std::optional<qm::Taken> taken = takenNow(conn, chosen))
        return *taken;

    const int total = int(chosen.size());
    qm::Progress progress(sink, QString::fromUtf8(kWritingLabel), total, 1);
    if (conn.backend() == qm::Backend::PostgreSQL) {
        copyChosen(conn, chosen, progress);
        qm::writeLog(conn, qm::LogEntry{QStringLiteral("students"),
                                        QString(),
                                        qm::ChangeAction::Import,
                                        {},
                                        {{QStringLiteral("students"), total}}});
        transaction.commit();
        return total;
    }
    QSet<QString> identifiers;
    QSqlQuery full(conn.database());
    const AddedJson json(insertColumns());
    StoredValues values;
    int written = 0;
    while (written < total) {
        QList<qm::JsonEntry> logged; // one change log entry per student, written with the batch
        const int n = std::min(kRowsPerStatement, total - written);
        QSqlQuery partial(conn.database());
        QSqlQuery& q = n == kRowsPerStatement ? full : partial;
        if ((n != kRowsPerStatement || written == 0) && !q.prepare(insertStatement(n)))
            conn.raise(q.lastError(), QStringLiteral("prepare the student import"));
        int p = 0;
        for (int i = written; i < written + n; ++i) {
            const int nullAt = storedValues(values, *chosen[i], identifiers);
            for (int k = 0; k < int(values.size()); ++k)
                q.bindValue(p++, k == nullAt ? QVariant() : QVariant(values[k]));
            logged.append({values[0], QString(), json(values, nullAt)});
        }
        if (!q.exec())
            conn.raise(q.lastError(), QStringLiteral("the student import"));
        qm::writeLogJson(conn, QStringLiteral("students"), qm::ChangeAction::Add, logged);
        written += n;
        progress.advanceOrCancel(written);
    }
    qm::writeLog(conn, qm::LogEntry{QStringLiteral("students"),
                                    QString(),
                                    qm::ChangeAction::Import,
                                    {},
                                    {{QStringLiteral("students"), written}}});
    transaction.commit();
    return written;
}
} // namespace

CheckContext loadCheckContext(qm::Connection& conn, const QString& defaultClassId)
{
    CheckContext context;
    context.takenNumbers = storedNumbers(conn);
    QSqlQuery q = conn.query(QStringLiteral("SELECT ClassID, ClassName, UpperID FROM Classes"));
    while (q.next())
        context.classes.add({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    context.defaultClassId = defaultClassId;
    return context;
}

WriteOutcome writeStudents(qm::Connection& conn, const QList<StudentRow>& rows, qm::ProgressSink* sink)
{
    QList<const StudentRow*> chosen;
    for (const StudentRow& r : rows)
        if (r.status() != RowStatus::Faulty)
            chosen << &r;
    if (chosen.isEmpty())
        return 0;
    try {
        return writeChosen(conn, chosen, sink);
    } catch (const qm::Error&) {
        // Rolled back. A number stored by another user while the rows were written
        // (the student editor takes no import lock) refused its row at the unique
        // index: named as any other number taken meanwhile.
        if (conn.inTransaction())
            throw;
        if (std::optional<qm::Taken> taken = takenNow(conn, chosen))
            return *taken;
        throw;
    }
}

} // namespace qm::importing
