/*
 * Reads evaluation totals from the Score and students tables and derives statistics from them.
 * terms() lists the terms with records under a node, termStats() fetches the totals for one term
 * and passes them to summarize(), and history() follows a single student across terms. Both node
 * queries share studentsUnder() as their filter, and both sorts of terms rest on earlier().
 */
#include "stats/ScoreStats.h"

#include "data/Connection.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace qm::stats {

namespace {

// The students filed under a node or any class below it; every student for "0".
QString studentsUnder(const QString& classId, QVariantList& params)
{
    if (classId == QLatin1String("0"))
        return QStringLiteral("1=1");
    // Appended last, so the returned condition must stand after the placeholders of the values
    // already in `params`; termStats() relies on this with its three term values.
    params << classId;
    // The recursion starts at the node itself and adds classes whose UpperID has already been
    // found. UNION drops repeated ids, so even a loop among the classes ends.
    return QStringLiteral(
        "students.ClassID IN (WITH RECURSIVE below(id) AS (SELECT CAST(? AS VARCHAR(20)) UNION "
        "SELECT Classes.ClassID FROM Classes INNER JOIN below ON Classes.UpperID = below.id) SELECT id FROM below)");
}

// Terms in time order: by the first year, the first term (一) before the second.
bool earlier(const Term& a, const Term& b)
{
    if (a.year1 != b.year1)
        return a.year1 < b.year1;
    // A term other than 一 counts as the later one, so 2023 一 precedes 2023 二, which precedes 2024
    // 一.
    return (a.term == QStringLiteral("一") ? 0 : 1) < (b.term == QStringLiteral("一") ? 0 : 1);
}

} // namespace

QString Term::text() const
{
    return year1 + QStringLiteral("～") + year2 + u'(' + term + u')';
}

QList<Term> ScoreStats::terms(const QString& classId)
{
    QVariantList params;
    const QString where = studentsUnder(classId, params);
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT DISTINCT Score.SYear1, Score.SYear2, Score.STerm FROM Score "
                                              "INNER JOIN students ON Score.StuID = students.StuID WHERE ") +
                                   where,
                               params);
    QList<Term> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    // The swapped arguments reverse the order, which puts the newest term first, where FrmStats
    // selects it.
    std::sort(out.begin(), out.end(), [](const Term& a, const Term& b) { return earlier(b, a); });
    return out;
}

TermStats ScoreStats::termStats(const QString& classId, const Term& term)
{
    QVariantList params{term.year1, term.year2, term.term};
    const QString where = studentsUnder(classId, params);
    QSqlQuery q = m_conn.query(
        QStringLiteral("SELECT students.StuID, students.StuNo, students.StuName, Score.STotal, Score.SOrder FROM Score "
                       "INNER JOIN students ON Score.StuID = students.StuID WHERE Score.SYear1 = ? AND "
                       "Score.SYear2 = ? AND Score.STerm = ? AND Score.STotal IS NOT NULL AND ") +
            where + QStringLiteral(" ORDER BY ") + m_conn.orderByText(QStringLiteral("students.StuNo")),
        params);
    // The rank is taken as stored, not worked out for the chosen node; a null SOrder reads as 0.
    QList<StudentTotal> students;
    while (q.next())
        students.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble(),
                         q.value(4).toInt()});
    return summarize(std::move(students));
}

TermStats ScoreStats::summarize(QList<StudentTotal> students)
{
    TermStats s;
    s.students = std::move(students);
    // Without students the mean would divide by zero and there would be no first or last total.
    if (s.students.isEmpty())
        return s;
    std::vector<double> totals;
    totals.reserve(size_t(s.students.size()));
    double sum = 0;
    for (const StudentTotal& st : s.students) {
        const double t = st.total;
        totals.push_back(t);
        sum += t;
        // A total of 100 gives 10 and is clamped to band 9; 59.5 gives band 5, and a negative
        // total is clamped to band 0.
        const int band = std::clamp(int(std::floor(t / 10.0)), 0, 9);
        ++s.bands[size_t(band)];
        if (t < 60)
            ++s.below60;
        if (t >= 90)
            ++s.atLeast90;
    }
    // Only the copy is sorted, so the students keep the order they came in. Of five totals the
    // median is totals[2]; of four it is the mean of totals[1] and totals[2].
    std::sort(totals.begin(), totals.end());
    const size_t n = totals.size();
    s.mean = sum / double(n);
    s.median = n % 2 ? totals[n / 2] : (totals[n / 2 - 1] + totals[n / 2]) / 2;
    s.minimum = totals.front();
    s.maximum = totals.back();
    return s;
}

QList<TermPoint> ScoreStats::history(const QString& stuId)
{
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT SYear1, SYear2, STerm, STotal, SOrder FROM Score WHERE StuID = ? "
                                              "AND STotal IS NOT NULL"),
                               {stuId});
    QList<TermPoint> out;
    while (q.next())
        out.append({{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()},
                    q.value(3).toDouble(),
                    q.value(4).toInt()});
    // Oldest first, so the chart's lines run forward in time. The query sets no order of its own,
    // and records of the same term stay as it returned them.
    std::stable_sort(out.begin(), out.end(),
                     [](const TermPoint& a, const TermPoint& b) { return earlier(a.term, b.term); });
    return out;
}

} // namespace qm::stats
