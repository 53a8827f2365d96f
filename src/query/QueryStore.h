#pragma once

#include "query/StudentFilter.h"

#include <QList>
#include <QString>

namespace qm {

class Connection;
class Recordset;
struct PagedStatement;
namespace records {
struct RecordKind;
}

// The reads of the combined query: the students found across the class tree by the
// condition frame's filter, and what the detail tabs show of the current student
// (photo, family, records, evaluations) or of the chosen tree node (archives), and
// the rows of both workbook exports. It only reads.
class QueryStore final
{
public:
    explicit QueryStore(Connection& conn) : m_conn(conn) {}

    // The filter of the condition frame's input (see StudentFilter::of).
    query::StudentFilter filter(const query::FilterInput& input) const;

    // The found students: every column of students but the photo, with the names of
    // the class's parent node (Department) and of the class (ClassName), by number.
    // Students filed under a class that is gone are not found.
    void openStudents(Recordset& rs, const query::StudentFilter& filter);
    // The same query for a PagedQuery: read a page at a time, by number unless a
    // header click orders it by one of its columns (any of the grid's fields).
    static PagedStatement pagedStudents(const query::StudentFilter& filter);
    // How many students the filter finds.
    qint64 countStudents(const query::StudentFilter& filter);
    // The StuID of every student found, in `orderBy` (an ORDER BY over the columns
    // of openStudents; empty: by number).
    QStringList studentIds(const query::StudentFilter& filter, const QString& orderBy = {});
    // The same columns without a row (before the first query).
    void openNoStudents(Recordset& rs);
    // The statement of openStudents (its values are the filter's).
    static QString studentSql(const query::StudentFilter& filter);

    // The student's photo (StuID, Photo); false when another user has deleted the
    // student since the query.
    bool openPhoto(Recordset& rs, const QString& stuId);
    // The student's family members.
    void openFamily(Recordset& rs, const QString& stuId);
    // The student's records of one kind with the student's StuNo and StuName, the
    // newest first, undated ones last.
    void openRecords(Recordset& rs, const records::RecordKind& kind, const QString& stuId);

    // One school term, as the evaluation boxes name it.
    struct Term
    {
        QString year1;
        QString year2;
        QString term;
    };
    enum class ScoreOrder
    {
        StudentNumber,
        Rank // unranked ones last, then by number
    };
    // The evaluations of one student, the newest term first: every column of Score,
    // the school year as text (SYear, "2023～2024(二)"), StuNo and StuName.
    void openStudentScores(Recordset& rs, const QString& stuId);
    // The evaluations of one term of the students the filter finds, in `order`.
    void openTermScores(Recordset& rs, const Term& term, const query::StudentFilter& filter, ScoreOrder order);

    // An archive entry of the archive tab's list.
    struct ArchiveEntry
    {
        QString id;
        QString arcNo;
        QString arcName;
    };
    // The archives filed under the class or node `classId`, by number.
    QList<ArchiveEntry> classArchives(const QString& classId);

    // A statement and its values, for the exports that stream their rows.
    struct Statement
    {
        QString sql;
        QVariantList values;
    };
    // The three exports' statements (the rows of openStudentExport,
    // openStudentScoreExport and openTermScoreExport) and how many rows one returns.
    static Statement studentExport(const query::StudentFilter& filter, const QString& orderBy = {});
    static Statement studentScoreExport(const QString& stuId);
    static Statement termScoreExport(const Term& term, const query::StudentFilter& filter, ScoreOrder order);
    qint64 countRows(const Statement& statement);

    // The rows of the student export under the filter: eighteen columns captioned
    // 学号 … 所在班级, in the order of openStudents.
    // `orderBy` as for studentIds.
    void openStudentExport(Recordset& rs, const query::StudentFilter& filter, const QString& orderBy = {});
    static QString studentExportSql(const query::StudentFilter& filter, const QString& orderBy = {});
    // The rows of the evaluation export: thirteen columns captioned 学号 … 备注, of
    // one student or of one term, in the order of the grid.
    void openStudentScoreExport(Recordset& rs, const QString& stuId);
    void openTermScoreExport(Recordset& rs, const Term& term, const query::StudentFilter& filter, ScoreOrder order);

private:
    Connection& m_conn;
};

} // namespace qm
