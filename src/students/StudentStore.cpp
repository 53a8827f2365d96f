#include "students/StudentStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/RowValues.h"
#include "data/Transaction.h"
#include "domain/RecordKind.h"
#include "domain/ScoreFields.h"
#include "domain/StudentFields.h"
#include "students/FamilyStore.h"
#include "students/RowUpdate.h"

#include <QSqlQuery>

namespace qm {

namespace {

const QString kStudents = QStringLiteral("students");
const QString kStuId = QStringLiteral("StuID");
const QString kClassId = QStringLiteral("ClassID");
const QString kNumber = QStringLiteral("StuNo");
const QString kName = QStringLiteral("StuName");
const QString kPhoto = QStringLiteral("Photo");

// The columns of a student's row that the card and the editor read.
QStringList rowColumns()
{
    return QStringList{kStuId, kClassId} + columnsOf(kStudentRowFields);
}

QStringList recordColumns(const records::RecordKind& kind)
{
    return {QStringLiteral("ID"), kStuId, QString::fromLatin1(kind.dateColumn()),
            QString::fromLatin1(kind.textColumn(0)), QString::fromLatin1(kind.textColumn(1))};
}

// The tables a student's rows are deleted from, the student's own row last, each
// with the columns its deleted rows are logged with (the key column first).
QList<QPair<QString, QStringList>> studentTables()
{
    return {
        {QStringLiteral("Family"), FamilyStore::columns()},
        {QStringLiteral("Prize"), recordColumns(records::kPrizeKind)},
        {QStringLiteral("Punish"), recordColumns(records::kPunishKind)},
        {QStringLiteral("Grade"), recordColumns(records::kGradeKind)},
        {QStringLiteral("Score"), QStringList{QStringLiteral("ID"), kStuId, QStringLiteral("SYear1"),
                                              QStringLiteral("SYear2"), QStringLiteral("STerm")} +
                                      columnsOf(kScoreFields)},
        {kStudents, rowColumns()},
    };
}

// The photo as the log holds it, read with its row locked; none when the row is gone.
std::optional<QVariantMap> lockedPhoto(Connection& conn, const QString& stuId)
{
    const std::optional<QVariantMap> row = lockedRow(conn, kStudents, kStuId, stuId, {kPhoto});
    if (!row)
        return std::nullopt;
    return binarySummary(kPhoto, row->value(kPhoto).toByteArray());
}

// The editor's values under the column tables' names; a name that is not one of the
// sixteen columns a user edits raises, and so does a blank number or name.
QVariantMap editedValues(const QVariantMap& values)
{
    const QVariantMap edited = knownValues(kStudents, values, columnsOf(kStudentRowFields));
    const auto blank = [&](const QString& column) { return edited.value(column).toString().trimmed().isEmpty(); };
    if (blank(kNumber) || blank(kName))
        throw Error(ErrorCode::ConstraintViolation, QStringLiteral("a student needs a number and a name"));
    return edited;
}

// Inserts the new row; false when another student's 学号 stopped it (one stored
// since the check, by a user whose transaction the check could not see).
bool storeUnlessTaken(Connection& conn, const QVariantMap& row)
{
    try {
        insertRow(conn, kStudents, row);
    } catch (const Error& e) {
        if (e.code() != ErrorCode::UniqueViolation)
            throw;
        return false;
    }
    return true;
}

} // namespace

QList<StudentEntry> StudentStore::studentsOf(const QString& classId)
{
    Recordset rs;
    rs.open(m_conn,
            QStringLiteral("SELECT StuID, StuNo, StuName FROM students WHERE ClassID = ? ORDER BY ") +
                m_conn.orderByText(kNumber),
            {classId});
    QList<StudentEntry> entries;
    entries.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext())
        entries.append({rs.text(kStuId), rs.text(kNumber), rs.text(kName)});
    return entries;
}

std::optional<StudentCard> StudentStore::card(const QString& stuId)
{
    const QStringList columns = rowColumns() + QStringList{kPhoto};
    std::optional<QVariantMap> row = readRow(m_conn, kStudents, kStuId, stuId, columns);
    if (!row)
        return std::nullopt;
    const QByteArray photo = row->take(kPhoto).toByteArray();
    return StudentCard{*row, photo};
}

QVariantMap StudentStore::values(const QString& stuId)
{
    std::optional<QVariantMap> row = readRow(m_conn, kStudents, kStuId, stuId, rowColumns());
    if (!row)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 is gone").arg(stuId));
    return *row;
}

std::variant<StoredStudent, Taken> StudentStore::add(const QString& classId, const QVariantMap& values)
{
    const QVariantMap edited = editedValues(values);
    const QString number = edited.value(kNumber).toString();
    const QString name = edited.value(kName).toString();
    // Checked inside the transaction: on SQLite it holds the write lock already, on
    // PostgreSQL the unique index turns a number stored meanwhile into a refusal.
    Transaction transaction(m_conn);
    if (takenElsewhere(m_conn, kStudents, kNumber, number, kStuId, QVariant()))
        return Taken{kNumber, number};
    lockParentOrFail(m_conn, QStringLiteral("Classes"), kClassId, classId);
    const QString stuId = NewRecordID();
    QVariantMap row = edited;
    row.insert(kStuId, stuId);
    row.insert(kClassId, classId);
    if (!storeUnlessTaken(m_conn, row))
        return Taken{kNumber, number};
    logAdded(m_conn, kStudents, stuId, row);
    transaction.commit();
    return StoredStudent{stuId, number, name, true};
}

std::variant<StoredStudent, Taken, Changed> StudentStore::change(const QVariantMap& current, const QVariantMap& values,
                                                                 Overwrite overwrite)
{
    const QVariantMap edited = editedValues(values);
    const QString number = edited.value(kNumber).toString();
    const QString name = edited.value(kName).toString();
    const QString stuId = valueOf(current, kStuId).value_or(QVariant()).toString();
    if (stuId.isEmpty())
        throw Error(ErrorCode::NoCurrentRow, QStringLiteral("student without an identifier"));
    Transaction transaction(m_conn);
    if (takenElsewhere(m_conn, kStudents, kNumber, number, kStuId, stuId))
        return Taken{kNumber, number};
    const std::optional<QVariantMap> before = lockedRow(m_conn, kStudents, kStuId, stuId, edited.keys());
    if (!before)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 is gone").arg(stuId));
    UpdateOutcome written = UpdateOutcome::Gone;
    try {
        written = updateIfUnchanged(m_conn, kStudents, kStuId, stuId, current, edited, overwrite);
    } catch (const Error& e) {
        if (e.code() != ErrorCode::UniqueViolation)
            throw;
        return Taken{kNumber, number};
    }
    if (written == UpdateOutcome::Changed)
        return Changed{};
    if (written == UpdateOutcome::Gone)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 is gone").arg(stuId));
    logChanged(m_conn, kStudents, stuId, *before, edited);
    transaction.commit();
    return StoredStudent{stuId, number, name, false};
}

void StudentStore::remove(const QString& stuId)
{
    Transaction transaction(m_conn);
    m_conn.lockRow(kStudents, kStuId, stuId, Connection::RowLock::Update);
    // Every row deleted is logged with its values; the photo with its size and checksum.
    QList<LogEntry> entries;
    for (const auto& [table, columns] : studentTables()) {
        const bool own = table == kStudents;
        QSqlQuery q = m_conn.query(
            QStringLiteral("SELECT %1%2 FROM %3 WHERE StuID = ?")
                .arg(columns.join(QStringLiteral(", ")), own ? QStringLiteral(", Photo") : QString(), table),
            {stuId});
        while (q.next()) {
            QVariantMap before = rowOf(q, columns);
            if (own)
                before.insert(binarySummary(kPhoto, q.value(int(columns.size())).toByteArray()));
            entries.append({table, before.value(columns.first()).toString(), ChangeAction::Delete, before, {}});
        }
        m_conn.execute(QStringLiteral("DELETE FROM %1 WHERE StuID = ?").arg(table), {stuId});
    }
    writeLog(m_conn, entries);
    transaction.commit();
}

TransferResult StudentStore::setPhoto(const QString& stuId, const QString& path, ProgressSink* progress)
{
    // The copy and its log entry in one transaction: a stopped or failed copy leaves neither.
    Transaction transaction(m_conn);
    const std::optional<QVariantMap> before = lockedPhoto(m_conn, stuId);
    if (!before)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
    StoredBytes stored;
    const TransferResult result =
        FileToCell(m_conn, {QStringLiteral("students"), kPhoto, kStuId, stuId}, path, {}, progress, &stored);
    if (result == TransferResult::Done) {
        logChanged(m_conn, kStudents, stuId, *before, digestSummary(kPhoto, stored.size, stored.sha256));
        transaction.commit();
    }
    return result;
}

void StudentStore::deletePhoto(const QString& stuId)
{
    Transaction transaction(m_conn);
    const std::optional<QVariantMap> before = lockedPhoto(m_conn, stuId);
    if (!before || m_conn.execute(QStringLiteral("UPDATE students SET Photo = NULL WHERE StuID = ?"), {stuId}) == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
    logChanged(m_conn, kStudents, stuId, *before, binarySummary(kPhoto, {}));
    transaction.commit();
}

std::function<QList<StudentEntry>(const QString& classId)> studentLists(Connection& conn)
{
    return [&conn](const QString& classId) { return StudentStore(conn).studentsOf(classId); };
}

} // namespace qm
