/*
 * Builds the SELECT statements of the combined query from shared column, join and order fragments
 * and runs them on the connection given at construction. A StudentFilter contributes two halves
 * that must travel together: andSql() is appended behind an existing WHERE, and values() fills its
 * "?" marks in the same order. Static functions return the text, or a statement with its values,
 * for callers that page or stream the rows, while the open functions hand a Recordset the same
 * fragments. Because these are shared, the student grid, its paged reading and its export find the
 * same students.
 */
#include "query/QueryStore.h"

#include "data/Connection.h"
#include "data/PagedQuery.h"
#include "data/Recordset.h"
#include "domain/FamilyRows.h"
#include "domain/RecordKind.h"

namespace qm {

using query::StudentFilter;

namespace {

// The found students: every column of students but the photo (the card reads it
// for one student at a time), the name of the class's parent node and of the class.
const QString kStudentColumns = QStringLiteral(
    "students.StuID, students.ClassID, students.StuNo, students.StuName, students.Sex, students.Birth, "
    "students.Nationality, students.Family_Place, students.Political_Party, students.DormRoom, "
    "students.DormRoom_phone, students.Mobile, students.Family_Phone, students.Address, students.PostCard, "
    "students.Id_Card, students.Duty, students.Memo, Upper.ClassName AS Department, Classes.ClassName AS ClassName");
// The inner join drops a student whose ClassID has no row in Classes. The left join keeps one
// whose class has no parent row; Department is then NULL. The leading space matters, since the
// text is glued straight onto a column list.
const QString kStudentsJoined = QStringLiteral(" FROM students INNER JOIN Classes ON students.ClassID = Classes.ClassID"
                                               " LEFT JOIN Classes Upper ON Upper.ClassID = Classes.UpperID");

// The captions are column aliases, so they become the field names of the result. An ORDER BY must
// still name the source columns, such as students.StuNo.
const QString kStudentExportColumns = QStringLiteral(
    "students.StuNo AS \"学号\", students.StuName AS \"姓名\", students.Sex AS \"性别\", students.Birth AS "
    "\"出生日期\", "
    "students.Nationality AS \"民族\", students.Political_Party AS \"政治面貌\", students.Family_Place AS \"籍贯\", "
    "students.DormRoom AS \"宿舍号\", students.DormRoom_phone AS \"宿舍电话\", students.Mobile AS \"移动电话\", "
    "students.Id_Card AS \"身份证号\", students.Address AS \"家庭地址\", students.PostCard AS \"邮政编码\", "
    "students.Family_Phone AS \"家庭电话\", students.Duty AS \"担任职务\", students.Memo AS \"备注\", "
    "Upper.ClassName AS \"所在院系\", Classes.ClassName AS \"所在班级\"");

// For display only: years 2023 and 2024 with term 二 give "2023～2024(二)". Ordering and term
// conditions use the three separate columns.
const QString kSchoolYearText = QStringLiteral("Score.SYear1 || '～' || Score.SYear2 || '(' || Score.STerm || ')'");
// Classes is not joined here, so a filter condition appended to this may use only columns of
// students outside its own subqueries. Evaluations of a student whose class row is gone are still
// found.
const QString kScoreJoined = QStringLiteral(" FROM Score INNER JOIN students ON Score.StuID = students.StuID");
// Joined together at run time from kSchoolYearText. Constants of one file are initialised in the
// order they are defined, so that one has to stay above this.
const QString kScoreColumns =
    QStringLiteral("Score.*, ") + kSchoolYearText + QStringLiteral(" AS SYear, students.StuNo, students.StuName");
const QString kScoreExportColumns =
    QStringLiteral("students.StuNo AS \"学号\", students.StuName AS \"姓名\", ") + kSchoolYearText +
    QStringLiteral(" AS \"学年\", Score.SDate AS \"测评日期\", Score.SMoral AS \"德育分数\", "
                   "Score.SMoralPer AS \"德育所占比例(%)\", Score.SMind AS \"智育分数\", "
                   "Score.SMindPer AS \"智育所占比例(%)\", Score.SGmy AS \"体育分数\", "
                   "Score.SGmyPer AS \"体育所占比例(%)\", Score.STotal AS \"合计\", Score.SOrder AS \"名次\", "
                   "Score.SMemo AS \"备注\"");
// Newest school year first, and within one the second term before the first: the
// school-year text would order the terms by the database's text order, which on
// a pinyin order puts 一 (yī) after 二 (èr).
const QString kNewestFirst = QStringLiteral(" ORDER BY Score.SYear1 DESC, Score.SYear2 DESC,"
                                            " CASE Score.STerm WHEN '二' THEN 2 WHEN '一' THEN 1 ELSE 0 END DESC");
const QString kOfStudent = QStringLiteral(" WHERE students.StuID = ?");
// Its three marks come before those of the filter; termValues lists the values in this order.
const QString kOfTerm = QStringLiteral(" WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ?");

// By rank, the values 2, NULL, 1 come out as 1, 2, NULL, and students sharing a rank follow each
// other by number. NULLS LAST is spelled out because databases differ in where they put NULL.
QString scoreOrder(QueryStore::ScoreOrder order)
{
    if (order == QueryStore::ScoreOrder::Rank)
        return QStringLiteral(" ORDER BY Score.SOrder NULLS LAST, students.StuNo");
    return QStringLiteral(" ORDER BY students.StuNo");
}

// Values bind by position, so the term's three go first, as kOfTerm stands before andSql(). Term
// 2023, 2024, 二 with a filter on sex 男 gives {2023, 2024, 二, 男}.
QVariantList termValues(const QueryStore::Term& term, const StudentFilter& filter)
{
    QVariantList values{term.year1, term.year2, term.term};
    values += filter.values();
    return values;
}

} // namespace

StudentFilter QueryStore::filter(const query::FilterInput& input) const
{
    return StudentFilter::of(input, m_conn);
}

// andSql() starts with " AND " or is empty. "WHERE 1=1" gives it something to attach to and leaves
// a valid statement that finds every joined student when there is no condition.
QString QueryStore::studentSql(const StudentFilter& filter)
{
    return QStringLiteral("SELECT ") + kStudentColumns + kStudentsJoined + QStringLiteral(" WHERE 1=1") +
           filter.andSql() + QStringLiteral(" ORDER BY students.StuNo");
}

// orderBy goes into the text as it stands, with nothing put in front of it, so it needs its own
// leading space and must never hold typed text.
QString QueryStore::studentExportSql(const StudentFilter& filter, const QString& orderBy)
{
    return QStringLiteral("SELECT ") + kStudentExportColumns + kStudentsJoined + QStringLiteral(" WHERE 1=1") +
           filter.andSql() + (orderBy.isEmpty() ? QStringLiteral(" ORDER BY students.StuNo") : orderBy);
}

PagedStatement QueryStore::pagedStudents(const StudentFilter& filter)
{
    PagedStatement st;
    st.columns = kStudentColumns;
    st.fromWhere = kStudentsJoined + QStringLiteral(" WHERE 1=1") + filter.andSql();
    st.values = filter.values();
    // The key is given twice: as the field name in the rows read and as the qualified expression
    // for use in the statement.
    st.keyField = QStringLiteral("StuNo");
    st.keyExpression = QStringLiteral("students.StuNo");
    // Birth holds yyyy-mm-dd text, which orders as the dates do by value.
    for (const char* field :
         {"StuNo", "StuName", "Sex", "Nationality", "Political_Party", "Family_Place", "DormRoom", "DormRoom_phone",
          "Mobile", "Id_Card", "Address", "PostCard", "Family_Phone", "Duty", "Memo"})
        st.sortable.append({QLatin1String(field), QStringLiteral("students.") + QLatin1String(field), true});
    st.sortable.append({QStringLiteral("Birth"), QStringLiteral("students.Birth"), false});
    // Department and ClassName are aliases in the column list. The sort expression names the
    // column behind each, qualified because Upper and Classes both have a ClassName.
    st.sortable.append({QStringLiteral("Department"), QStringLiteral("Upper.ClassName"), true});
    st.sortable.append({QStringLiteral("ClassName"), QStringLiteral("Classes.ClassName"), true});
    return st;
}

// A new filter condition on Classes or Upper would need the joins of studentSql here too, as this
// statement has neither table in its outer FROM.
qint64 QueryStore::countStudents(const StudentFilter& filter)
{
    // The same students as openStudents: the filter's conditions are on students
    // only, a class is found once (its key) and the parent node never changes the
    // count, so the count reads the students' class index alone.
    return sCount(m_conn,
                  QStringLiteral("SELECT COUNT(*) AS s_count FROM students WHERE students.ClassID IN "
                                 "(SELECT ClassID FROM Classes)") +
                      filter.andSql(),
                  filter.values());
}

// Uses the joins, filter and default order of studentSql, so the identifiers line up with the rows
// of openStudents. The rule for orderBy is that of studentExportSql.
QStringList QueryStore::studentIds(const StudentFilter& filter, const QString& orderBy)
{
    QSqlQuery q =
        m_conn.query(QStringLiteral("SELECT students.StuID") + kStudentsJoined + QStringLiteral(" WHERE 1=1") +
                         filter.andSql() + (orderBy.isEmpty() ? QStringLiteral(" ORDER BY students.StuNo") : orderBy),
                     filter.values(), true);
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

void QueryStore::openStudents(Recordset& rs, const StudentFilter& filter)
{
    rs.open(m_conn, studentSql(filter), filter.values());
}

void QueryStore::openNoStudents(Recordset& rs)
{
    // 1=0 holds for no row, so the result has the fields of openStudents, and there is no mark to
    // bind.
    rs.open(m_conn, QStringLiteral("SELECT ") + kStudentColumns + kStudentsJoined + QStringLiteral(" WHERE 1=0"));
}

// A student without a photo still returns true, with Photo NULL; only a missing student row gives
// false.
bool QueryStore::openPhoto(Recordset& rs, const QString& stuId)
{
    rs.open(m_conn, QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId});
    return rs.recordCount() > 0;
}

void QueryStore::openFamily(Recordset& rs, const QString& stuId)
{
    rs.open(m_conn, familyOfStudentSql(), {stuId});
}

void QueryStore::openRecords(Recordset& rs, const records::RecordKind& kind, const QString& stuId)
{
    // Table and column names cannot be bound as values, so arg() puts them into the text: table T
    // with date column D ends in "T.D DESC NULLS LAST". They come from the RecordKind, and only
    // stuId is bound.
    rs.open(m_conn,
            QStringLiteral("SELECT %1.*, students.StuNo, students.StuName FROM %1 INNER JOIN students ON "
                           "%1.StuID = students.StuID WHERE students.StuID = ? "
                           "ORDER BY students.StuNo, %1.%2 DESC NULLS LAST")
                .arg(QLatin1String(kind.table), QLatin1String(kind.dateColumn())),
            {stuId});
}

void QueryStore::openStudentScores(Recordset& rs, const QString& stuId)
{
    rs.open(m_conn, QStringLiteral("SELECT ") + kScoreColumns + kScoreJoined + kOfStudent + kNewestFirst, {stuId});
}

void QueryStore::openTermScores(Recordset& rs, const Term& term, const StudentFilter& filter, ScoreOrder order)
{
    rs.open(m_conn,
            QStringLiteral("SELECT ") + kScoreColumns + kScoreJoined + kOfTerm + filter.andSql() + scoreOrder(order),
            termValues(term, filter));
}

// Matches this one ClassID exactly and does not descend to the classes below it. The entry's
// fields are filled by column position, so the SELECT list and the append must change together.
QList<QueryStore::ArchiveEntry> QueryStore::classArchives(const QString& classId)
{
    QSqlQuery q = m_conn.query(
        QStringLiteral("SELECT ID, ArcNo, ArcName FROM Archives WHERE ClassID = ? ORDER BY ArcNo"), {classId});
    QList<ArchiveEntry> entries;
    while (q.next())
        entries.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return entries;
}

void QueryStore::openStudentExport(Recordset& rs, const StudentFilter& filter, const QString& orderBy)
{
    rs.open(m_conn, studentExportSql(filter, orderBy), filter.values());
}

QueryStore::Statement QueryStore::studentExport(const StudentFilter& filter, const QString& orderBy)
{
    return {studentExportSql(filter, orderBy), filter.values()};
}

// Shares its condition and order with openStudentScores, so the exported rows follow the grid's;
// only the column list differs.
QueryStore::Statement QueryStore::studentScoreExport(const QString& stuId)
{
    return {QStringLiteral("SELECT ") + kScoreExportColumns + kScoreJoined + kOfStudent + kNewestFirst, {stuId}};
}

QueryStore::Statement QueryStore::termScoreExport(const Term& term, const StudentFilter& filter, ScoreOrder order)
{
    return {QStringLiteral("SELECT ") + kScoreExportColumns + kScoreJoined + kOfTerm + filter.andSql() +
                scoreOrder(order),
            termValues(term, filter)};
}

qint64 QueryStore::countRows(const Statement& statement)
{
    // The qm:: is needed: inside the class the plain name finds this member, which takes a single
    // argument.
    return qm::countRows(m_conn, statement.sql, statement.values);
}

void QueryStore::openStudentScoreExport(Recordset& rs, const QString& stuId)
{
    // Opens the very statement handed to streaming callers, so both ways of exporting give the
    // same rows.
    const Statement st = studentScoreExport(stuId);
    rs.open(m_conn, st.sql, st.values);
}

void QueryStore::openTermScoreExport(Recordset& rs, const Term& term, const StudentFilter& filter, ScoreOrder order)
{
    const Statement st = termScoreExport(term, filter, order);
    rs.open(m_conn, st.sql, st.values);
}

} // namespace qm
