#include "students/StudentStore.h"

#include "data/Connection.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/RowValues.h"
#include "data/Transaction.h"
#include "domain/StudentFields.h"
#include "students/RowUpdate.h"

namespace qm {

namespace {

const QString kStudents = QStringLiteral("students");
const QString kStuId = QStringLiteral("StuID");
const QString kClassId = QStringLiteral("ClassID");
const QString kNumber = QStringLiteral("StuNo");
const QString kName = QStringLiteral("StuName");
const QString kPhoto = QStringLiteral("Photo");

// The tables a student's rows are deleted from, the student's own row last.
constexpr const char* kStudentTables[] = {"Family", "Prize", "Punish", "Grade", "Score", "students"};

// The columns of a student's row that the card and the editor read.
QStringList rowColumns()
{
    return QStringList{kStuId, kClassId} + columnsOf(kStudentRowFields);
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
    transaction.commit();
    return StoredStudent{stuId, number, name, true};
}

std::variant<StoredStudent, Taken> StudentStore::change(const QVariantMap& current, const QVariantMap& values)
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
    bool written = false;
    try {
        written = updateIfUnchanged(m_conn, kStudents, kStuId, stuId, current, edited);
    } catch (const Error& e) {
        if (e.code() != ErrorCode::UniqueViolation)
            throw;
        return Taken{kNumber, number};
    }
    if (!written)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 is gone or was changed").arg(stuId));
    transaction.commit();
    return StoredStudent{stuId, number, name, false};
}

void StudentStore::remove(const QString& stuId)
{
    Transaction transaction(m_conn);
    m_conn.lockRow(kStudents, kStuId, stuId, Connection::RowLock::Update);
    for (const char* table : kStudentTables)
        m_conn.execute(QStringLiteral("DELETE FROM %1 WHERE StuID = ?").arg(QLatin1String(table)), {stuId});
    transaction.commit();
}

TransferResult StudentStore::setPhoto(const QString& stuId, const QString& path, ProgressSink* progress)
{
    return FileToCell(m_conn, {QStringLiteral("students"), kPhoto, kStuId, stuId}, path, {}, progress);
}

void StudentStore::deletePhoto(const QString& stuId)
{
    if (m_conn.execute(QStringLiteral("UPDATE students SET Photo = NULL WHERE StuID = ?"), {stuId}) == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
}

std::function<QList<StudentEntry>(const QString& classId)> studentLists(Connection& conn)
{
    return [&conn](const QString& classId) { return StudentStore(conn).studentsOf(classId); };
}

} // namespace qm
