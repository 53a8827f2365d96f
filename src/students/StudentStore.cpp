#include "students/StudentStore.h"

#include "data/Connection.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/Transaction.h"
#include "domain/StudentFields.h"
#include "students/RowUpdate.h"

namespace qm {

namespace {

const QString kNumber = QStringLiteral("StuNo");
const QString kName = QStringLiteral("StuName");
const QString kPhoto = QStringLiteral("Photo");

// The tables a student's rows are deleted from, the student's own row last.
constexpr const char* kStudentTables[] = {"Family", "Prize", "Punish", "Grade", "Score", "students"};

// The columns of a student's row that the card and the editor read, under the names
// the column tables use (PostgreSQL hands back names in lower case).
QStringList rowColumns()
{
    QStringList columns{QStringLiteral("StuID"), QStringLiteral("ClassID")};
    for (const Field& f : kStudentRowFields)
        columns << QLatin1String(f.column);
    return columns;
}

QString rowSelect()
{
    return QStringLiteral("SELECT %1 FROM students WHERE StuID = ?").arg(rowColumns().join(QStringLiteral(", ")));
}

QVariantMap rowValues(const Recordset& rs)
{
    QVariantMap values;
    for (const QString& column : rowColumns())
        values.insert(column, rs.value(column));
    return values;
}

// The editor's values under the column tables' names; a name that is not one of the
// sixteen columns a user edits raises.
QVariantMap editedValues(const QVariantMap& values)
{
    QVariantMap edited;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const Field* field = nullptr;
        for (const Field& f : kStudentRowFields)
            if (it.key().compare(QLatin1String(f.column), Qt::CaseInsensitive) == 0)
                field = &f;
        if (!field)
            throw Error(ErrorCode::UnknownField, QStringLiteral("student column %1").arg(it.key()));
        edited.insert(QLatin1String(field->column), it.value());
    }
    const auto blank = [&](const QString& column) { return edited.value(column).toString().trimmed().isEmpty(); };
    if (blank(kNumber) || blank(kName))
        throw Error(ErrorCode::ConstraintViolation, QStringLiteral("a student needs a number and a name"));
    return edited;
}

// Writes the pending new row; false when another student's 学号 stopped it (one
// stored since the check, by a user whose transaction the check could not see).
bool storeUnlessTaken(Recordset& rs)
{
    try {
        rs.update();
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
        entries.append({rs.text(QStringLiteral("StuID")), rs.text(kNumber), rs.text(kName)});
    return entries;
}

std::optional<StudentCard> StudentStore::card(const QString& stuId)
{
    Recordset rs;
    rs.open(
        m_conn,
        QStringLiteral("SELECT %1, Photo FROM students WHERE StuID = ?").arg(rowColumns().join(QStringLiteral(", "))),
        {stuId});
    if (rs.recordCount() == 0)
        return std::nullopt;
    return StudentCard{rowValues(rs), ColumnToBytes(rs, kPhoto)};
}

QVariantMap StudentStore::values(const QString& stuId)
{
    Recordset rs;
    rs.open(m_conn, rowSelect(), {stuId});
    if (rs.recordCount() == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 is gone").arg(stuId));
    return rowValues(rs);
}

std::variant<StoredStudent, Taken> StudentStore::add(const QString& classId, const QVariantMap& values)
{
    const QVariantMap edited = editedValues(values);
    const QString number = edited.value(kNumber).toString();
    const QString name = edited.value(kName).toString();
    // Checked inside the transaction: on SQLite it holds the write lock already, on
    // PostgreSQL the unique index turns a number stored meanwhile into a refusal.
    Transaction transaction(m_conn);
    if (takenElsewhere(m_conn, QStringLiteral("students"), kNumber, number, QStringLiteral("StuID"), QVariant()))
        return Taken{kNumber, number};
    lockParentOrFail(m_conn, QStringLiteral("Classes"), QStringLiteral("ClassID"), classId);
    Recordset rs;
    rs.open(m_conn, QStringLiteral("SELECT %1 FROM students WHERE 1 = 0").arg(rowColumns().join(QStringLiteral(", "))),
            {}, LockMode::Optimistic);
    rs.addNew();
    const QString stuId = NewRecordID();
    rs.setValue(QStringLiteral("StuID"), stuId);
    rs.setValue(QStringLiteral("ClassID"), classId);
    setValues(rs, edited);
    if (!storeUnlessTaken(rs))
        return Taken{kNumber, number};
    transaction.commit();
    return StoredStudent{stuId, number, name, true};
}

std::variant<StoredStudent, Taken> StudentStore::change(const QVariantMap& current, const QVariantMap& values)
{
    const QVariantMap edited = editedValues(values);
    const QString number = edited.value(kNumber).toString();
    const QString name = edited.value(kName).toString();
    const QString stuId = valueOf(current, QStringLiteral("StuID")).value_or(QVariant()).toString();
    if (stuId.isEmpty())
        throw Error(ErrorCode::NoCurrentRow, QStringLiteral("student without an identifier"));
    Transaction transaction(m_conn);
    if (takenElsewhere(m_conn, QStringLiteral("students"), kNumber, number, QStringLiteral("StuID"), stuId))
        return Taken{kNumber, number};
    bool written = false;
    try {
        written =
            updateIfUnchanged(m_conn, QStringLiteral("students"), QStringLiteral("StuID"), stuId, current, edited);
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
    m_conn.lockRow(QStringLiteral("students"), QStringLiteral("StuID"), stuId, Connection::RowLock::Update);
    for (const char* table : kStudentTables)
        m_conn.execute(QStringLiteral("DELETE FROM %1 WHERE StuID = ?").arg(QLatin1String(table)), {stuId});
    transaction.commit();
}

TransferResult StudentStore::setPhoto(const QString& stuId, const QString& path, ProgressSink* progress)
{
    Recordset rs;
    rs.open(m_conn, QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId}, LockMode::Optimistic);
    if (rs.recordCount() == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
    return FileToColumn(path, rs, kPhoto, progress);
}

void StudentStore::deletePhoto(const QString& stuId)
{
    if (m_conn.execute(QStringLiteral("UPDATE students SET Photo = NULL WHERE StuID = ?"), {stuId}) == 0)
        throw Error(ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
}

} // namespace qm
