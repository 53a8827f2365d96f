#pragma once

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace qm {
class Connection;
}

namespace qm::stats {

// One school term: SYear1, SYear2 and STerm ("一" or "二") as stored.
struct Term
{
    QString year1;
    QString year2;
    QString term;

    // As the windows show it: 2024～2025(一).
    QString text() const;
    friend bool operator==(const Term&, const Term&) = default;
};

// One student's evaluation of the chosen term.
struct StudentTotal
{
    QString stuId;
    QString stuNo;
    QString stuName;
    double total = 0;
    int rank = 0; // SOrder as stored
};

// The totals of a class or department in one term.
struct TermStats
{
    QList<StudentTotal> students; // by 学号
    // Totals in bands of ten: 0-9, 10-19 ... 80-89, and 90-100 (100 included); a
    // total below 0 counts in the first band and one above 100 in the last.
    std::array<int, 10> bands{};
    double mean = 0;
    double median = 0;
    double minimum = 0;
    double maximum = 0;
    int below60 = 0;
    int atLeast90 = 0;

    int count() const { return int(students.size()); }
    bool isEmpty() const { return students.isEmpty(); }
};

// One term of a student's history.
struct TermPoint
{
    Term term;
    double total = 0;
    int rank = 0;
};

// The numbers behind 测评统计; reads only.
class ScoreStats final
{
public:
    explicit ScoreStats(qm::Connection& conn) : m_conn(conn) {}

    // The terms with evaluations of students filed under the node (a class, a
    // department with its classes, or "0" for all), newest first.
    QList<Term> terms(const QString& classId);
    // The statistics of the node's students' totals in one term.
    TermStats termStats(const QString& classId, const Term& term);
    // A student's totals and ranks over all terms, oldest first.
    QList<TermPoint> history(const QString& stuId);

    // The statistics of a list of totals (the students' order is kept).
    static TermStats summarize(QList<StudentTotal> students);

private:
    qm::Connection& m_conn;
};

} // namespace qm::stats
