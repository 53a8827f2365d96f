/*
 * Gathers what the registration form prints of one student into a RegistrationRecord, through
 * several separate queries on one connection. read() starts with the student's row, whose absence
 * ends the call; that row also supplies the ClassID from which classPath() climbs to the top node.
 * The family, the three kinds of records and the evaluations follow, each filtered by the same
 * StuID.
 */
#include "reports/RegistrationStore.h"

#include "data/Connection.h"
#include "data/Recordset.h"
#include "domain/FamilyRows.h"
#include "domain/RecordKind.h"
#include "domain/StudentFields.h"

#include <QSqlRecord>

namespace qm {

namespace {

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Every row of a query about one student, each value as text.
QList<QStringList> textRows(Connection& conn, const QString& sql, const QString& stuId)
{
    QList<QStringList> rows;
    QSqlQuery q = conn.query(sql, {stuId});
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << text(q.value(c));
        rows.append(cells);
    }
    return rows;
}

} // namespace

// Climbs from the class to its ancestors, one query per level, and puts each name in front of
// those found so far. With class 7 under node 3 under "0", it reads 7, then 3, and returns "name
// of 3/name of 7". A null UpperID becomes empty text and ends the climb; a missing row ends it
// too, keeping the names already collected.
QString RegistrationStore::classPath(QString classId)
{
    QStringList names;
    // A loop in the hierarchy cannot hold the form up.
    for (int depth = 0; depth < 64 && classId != QLatin1String("0") && !classId.isEmpty(); ++depth) {
        QSqlQuery q =
            m_conn.query(QStringLiteral("SELECT ClassName, UpperID FROM Classes WHERE ClassID = ?"), {classId});
        if (!q.next())
            break;
        names.prepend(text(q.value(0)));
        classId = text(q.value(1));
    }
    return names.join(u'/');
}

std::optional<RegistrationRecord> RegistrationStore::read(const QString& stuId)
{
    RegistrationRecord form;
    QString classId;
    {
        Recordset rs;
        rs.open(m_conn, QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {stuId});
        if (rs.recordCount() == 0)
            return std::nullopt;
        // The position in `card` is the only link between a value and its field, so the form must
        // read it by the order of kStudentRowFields.
        for (const Field& f : kStudentRowFields)
            // Dates as stored (yyyy-mm-dd), like every other date on the form.
            form.card << text(rs.value(QLatin1String(f.column)));
        form.photo = rs.value(QStringLiteral("Photo")).toByteArray();
        classId = rs.text(QStringLiteral("ClassID"));
    }
    form.classPath = classPath(classId);
    {
        // The members in the student window's order: the same statement.
        Recordset rs;
        rs.open(m_conn, familyOfStudentSql(), {stuId});
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList cells;
            for (const char* column : {"Name", "Sex", "Relationship", "WorkingOrg", "Phone", "Memo"})
                cells << text(rs.valueAt(r, rs.fieldIndex(QLatin1String(column))));
            form.family.append(cells);
        }
    }
    for (const records::RecordKind* kind : {&records::kPrizeKind, &records::kPunishKind, &records::kGradeKind}) {
        // Table and column names cannot be bound as parameters, so they are filled in from the
        // RecordKind, while the student's ID stays bound. %1 stands twice: the date column is both
        // selected and sorted by.
        const QString sql = QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE StuID = ? ORDER BY %1 NULLS LAST, ID")
                                .arg(QLatin1String(kind->dateColumn()), QLatin1String(kind->textColumn(0)),
                                     QLatin1String(kind->textColumn(1)), QLatin1String(kind->table));
        form.records.append({kind, textRows(m_conn, sql, stuId)});
    }
    // The CASE ranks the terms by number, so their order does not depend on how the database
    // collates the characters.
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT SYear1, SYear2, STerm, SMoral, SMoralPer, SMind, SMindPer, SGmy, "
                                              "SGmyPer, STotal, SOrder FROM Score WHERE StuID = ? "
                                              "ORDER BY SYear1, SYear2, CASE WHEN STerm = '一' THEN 1 ELSE 2 END, ID"),
                               {stuId});
    while (q.next()) {
        QVariantList row;
        // The bound of 11 is the number of columns in the SELECT above; the two change together.
        // The values skip text() so that numbers stay numbers.
        for (int c = 0; c < 11; ++c)
            row << q.value(c);
        form.scores.append(row);
    }
    return form;
}

} // namespace qm
