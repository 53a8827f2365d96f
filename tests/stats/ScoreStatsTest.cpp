// The statistics behind 测评统计: bands of ten, mean, median, extremes and the two
// counts, for a class and for a department with its classes, and a student's terms
// in time order.

#include "stats/ScoreStats.h"

#include "support/College.h"
#include "support/TestDb.h"

using qm::stats::ScoreStats;
using qm::stats::StudentTotal;
using qm::stats::Term;
using qmtest::Db;

namespace {

// summarize is called on the class itself with hand-made totals, so this test needs no database
// and no fixture.
TEST(ScoreStatsSummary, countsBandsAndMiddles)
{
    const struct
    {
        QList<double> totals;
        // Entry i counts the totals from 10 * i up to but not including 10 * i + 10, and the last
        // entry also takes 100. So 59.9 belongs in entry 5, 60 in 6, 89.99 in 8, and both 90 and
        // 100 in 9.
        std::array<int, 10> bands;
        // For an even count the median is the mean of the two middle totals: 0, 9.9, 10, 55, 70,
        // 71 give (10 + 55) / 2 = 32.5.
        double mean, median, minimum, maximum;
        int below60, atLeast90;
    } cases[] = {
        {{59.9, 60, 89.99, 90, 100}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2}, 79.978, 89.99, 59.9, 100, 1, 2},
        {{0, 9.9, 10, 55, 70, 71}, {2, 1, 0, 0, 0, 1, 0, 2, 0, 0}, 35.9833333, 32.5, 0, 71, 4, 0},
        {{-5, 120}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 57.5, 57.5, -5, 120, 1, 1}, // out of range: end bands
        {{75}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 75, 75, 75, 75, 0, 0},
    };
    for (const auto& c : cases) {
        QList<StudentTotal> students;
        // Only the total varies; the texts and the rank are filler that no expectation below looks
        // at.
        for (double t : c.totals)
            students.append({QString(), QString(), QString(), t, 0});
        const qm::stats::TermStats s = ScoreStats::summarize(students);
        EXPECT_EQ(s.count(), c.totals.size());
        EXPECT_EQ(s.bands, c.bands);
        // The means in the table are rounded, so they need a tolerance: 215.9 / 6 differs from
        // 35.9833333 by about 3e-8.
        EXPECT_NEAR(s.mean, c.mean, 1e-6);
        EXPECT_DOUBLE_EQ(s.median, c.median);
        EXPECT_DOUBLE_EQ(s.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(s.maximum, c.maximum);
        EXPECT_EQ(s.below60, c.below60);
        EXPECT_EQ(s.atLeast90, c.atLeast90);
    }
    const qm::stats::TermStats empty = ScoreStats::summarize({});
    EXPECT_TRUE(empty.isEmpty());
    // The empty braces zero all ten entries, so an empty list must still give ten bands of 0.
    EXPECT_EQ(empty.bands, (std::array<int, 10>{}));
}

class ScoreStatsTest : public qmtest::PreparedDatabaseTest
{
protected:
    // The total is a QVariant so that a row can be stored with a null total.
    void score(const char* stu, const char* y1, const char* term, QVariant total, int rank)
    {
        // The running number keeps the IDs apart when a student has two terms in one year: s1 gets
        // s1-2024-0 and, four calls later, s1-2024-4.
        const QString id = QStringLiteral("%1-%2-%3").arg(QLatin1String(stu), QLatin1String(y1)).arg(m_next++);
        qmtest::College(settings())
            .insert(QStringLiteral("Score"), {{QStringLiteral("ID"), id},
                                              {QStringLiteral("StuID"), QLatin1String(stu)},
                                              {QStringLiteral("SYear1"), QLatin1String(y1)},
                                              {QStringLiteral("SYear2"), QString::number(QByteArray(y1).toInt() + 1)},
                                              {QStringLiteral("STerm"), QString::fromUtf8(term)},
                                              {QStringLiteral("STotal"), total},
                                              {QStringLiteral("SOrder"), rank}});
    }
    int m_next = 0;
};

TEST_P(ScoreStatsTest, classesDepartmentsTermsAndHistory)
{
    qmtest::College c(settings());
    c.cls("d1", "计算机系").cls("c1", "软件1班", "d1").cls("c2", "软件2班", "d1").cls("d2", "空系");
    c.student("s1", "c1", "01", "张三").student("s2", "c1", "02", "李四").student("s3", "c2", "03", "王五");
    score("s1", "2024", "一", 95.5, 1);
    score("s2", "2024", "一", 58, 2);
    score("s3", "2024", "一", 72, 1);
    score("s1", "2023", "二", 80, 2);
    score("s1", "2024", "二", 88, 1);
    score("s1", "2023", "一", 70, 3);
    score("s2", "2023", "一", QVariant(), 0); // no total: not counted

    ScoreStats stats(conn());
    const Term t2024a{QStringLiteral("2024"), QStringLiteral("2025"), QStringLiteral("一")};
    // Newest first, the second term of a year before its first.
    EXPECT_EQ(stats.terms(QStringLiteral("c1")),
              (QList<Term>{{"2024", "2025", "二"}, t2024a, {"2023", "2024", "二"}, {"2023", "2024", "一"}}));
    // s3 is the only student of c2 and has one scored term, so the other class's terms must not
    // show here.
    EXPECT_EQ(stats.terms(QStringLiteral("c2")), QList<Term>{t2024a});
    EXPECT_TRUE(stats.terms(QStringLiteral("d2")).isEmpty());

    const qm::stats::TermStats cls = stats.termStats(QStringLiteral("c1"), t2024a);
    // Checked with ASSERT because students.at(0) below needs a student to be there.
    ASSERT_EQ(cls.count(), 2);
    EXPECT_EQ(cls.students.at(0).stuName, QStringLiteral("张三"));
    // (95.5 + 58) / 2 = 76.75; the 72 of s3 belongs to c2 and stays out.
    EXPECT_DOUBLE_EQ(cls.mean, 76.75);
    EXPECT_EQ(cls.below60, 1);
    EXPECT_EQ(cls.atLeast90, 1);
    // The department gathers the students of both its classes: 58, 72 and 95.5, with 72 in the
    // middle.
    const qm::stats::TermStats dept = stats.termStats(QStringLiteral("d1"), t2024a);
    EXPECT_EQ(dept.count(), 3);
    EXPECT_DOUBLE_EQ(dept.median, 72);
    // The id 0 is none of the classes or departments added above, yet it must take in every total
    // of the term.
    EXPECT_EQ(stats.termStats(QStringLiteral("0"), t2024a).count(), 3);
    EXPECT_TRUE(stats.termStats(QStringLiteral("d2"), t2024a).isEmpty());
    EXPECT_TRUE(stats.termStats(QStringLiteral("c1"), {"2030", "2031", "一"}).isEmpty());

    const QList<qm::stats::TermPoint> history = stats.history(QStringLiteral("s1"));
    ASSERT_EQ(history.size(), 4);
    QStringList terms;
    // Each point is written as term:total#rank. The rank is the stored SOrder: 70#3 is expected
    // although no other total exists for that term.
    for (const auto& p : history)
        terms << p.term.text() + u':' + QString::number(p.total) + u'#' + QString::number(p.rank);
    EXPECT_EQ(terms, (QStringList{"2023～2024(一):70#3", "2023～2024(二):80#2", "2024～2025(一):95.5#1",
                                  "2024～2025(二):88#1"}));
    EXPECT_TRUE(stats.history(QStringLiteral("nobody")).isEmpty());
}

// Each TEST_P runs once per backend; the plain TEST above takes no parameter and runs once.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreStatsTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
