// 测评统计 offscreen: a class's histogram and figures, a department, the empty
// states, a student's line, and the charts saved as PNG and PDF.

#include "stats/FrmStats.h"

#include "controls/DropDown.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Adds evaluation records to the small college of the base class. The figures expected in the
// tests are worked out from these records, so changing a score or a term here changes them too.
class FrmStatsTest : public qmtest::CollegeSessionTest
{
protected:
    void fill(qmtest::College& college) override
    {
        // A class for which no evaluation is added; the empty states are tested on it.
        college.cls(QStringLiteral("c3"), QStringLiteral("空班"), QStringLiteral("d1"));
        const auto score = [&](const char* id, const char* stu, const char* y1, const char* term, double total,
                               int rank) {
            // The second year is derived from the first: "2025" gives 2026, which the window shows
            // as 2025～2026(一).
            college.insert(QStringLiteral("Score"),
                           {{QStringLiteral("ID"), QLatin1String(id)},
                            {QStringLiteral("StuID"), QLatin1String(stu)},
                            {QStringLiteral("SYear1"), QLatin1String(y1)},
                            {QStringLiteral("SYear2"), QString::number(QByteArray(y1).toInt() + 1)},
                            {QStringLiteral("STerm"), QString::fromUtf8(term)},
                            {QStringLiteral("STotal"), total},
                            {QStringLiteral("SOrder"), rank}});
        };
        // For the class c1 the newest term holds 92, 55 and 78.5: a sum of 225.5 and an average of
        // 75.17, shown as 75.2, with one student below 60 and one at 90 or more. q4 gives s9 a
        // second, earlier term. q5 counts for the department but not for c1.
        score("q1", "s9", "2025", "一", 92, 1);
        score("q2", "s10", "2025", "一", 55, 3);
        score("q3", "sA", "2025", "一", 78.5, 2);
        score("q4", "s9", "2024", "二", 81, 2);
        score("q5", "sB", "2025", "一", 66, 1);
    }

    // Adds up the histogram's bars, which gives the number of students drawn however the scores
    // are spread over the ranges. -1 means there is no series at all, as distinct from bars that
    // are all zero. The cast relies on the first series being a bar series.
    int barTotal(FrmStats& w)
    {
        auto* view = qmtest::child<QChartView>(&w, "chartHistogram");
        const auto series = view->chart()->series();
        if (series.isEmpty())
            return -1;
        int total = 0;
        const QBarSet* set = static_cast<QBarSeries*>(series.front())->barSets().front();
        for (int i = 0; i < set->count(); ++i)
            total += int(set->at(i));
        return total;
    }
};

TEST_P(FrmStatsTest, showsAClassADepartmentAndTheEmptyStates)
{
    FrmStats w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* tree = qmtest::child<qm::ui::KeyedTree>(&w, "TreeView1");
    auto* summary = qmtest::child<QLabel>(&w, "LblSummary");
    auto* pages = qmtest::child<QChartView>(&w, "chartHistogram")->parentWidget();
    // The stack is reached through the chart's parent; the cast gives null if the chart is ever
    // placed in another kind of container, and the assertion then stops the test before the
    // pointer is used.
    auto* stack = qobject_cast<QStackedWidget*>(pages);
    ASSERT_NE(stack, nullptr);

    // Tree keys put an "a" before the record's ID, and the list's keys below put a "b" before the
    // student's.
    qmtest::clickNode(*tree, QStringLiteral("ac1"));
    ASSERT_EQ(w.terms().size(), 3); // with the small college's own 2023 term
    // No term was chosen by hand, so this checks that the newest of the three is preselected.
    EXPECT_EQ(qmtest::child<qm::ui::DropDown>(&w, "CboTerm")->selectedText(), QStringLiteral("2025～2026(一)"));
    EXPECT_EQ(w.shownStats().count(), 3);
    EXPECT_EQ(barTotal(w), 3);
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("chartHistogram"));
    EXPECT_TRUE(summary->text().contains(QStringLiteral("平均分 75.2"))) << summary->text().toStdString();
    EXPECT_TRUE(summary->text().contains(QStringLiteral("低于60分 1 人")));
    EXPECT_TRUE(summary->text().contains(QStringLiteral("90分及以上 1 人")));

    // The first student's line, then another's.
    auto* history = qmtest::child<QChartView>(&w, "chartHistory");
    auto* list = qmtest::child<qm::ui::KeyedList>(&w, "ListView1");
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(history->chart()->series().isEmpty()); // the first student's
    qmtest::clickEntry(*list, list->indexOfKey(QStringLiteral("bs9")));
    EXPECT_EQ(static_cast<QLineSeries*>(history->chart()->series().front())->count(), 2); // 张三: two terms
    qmtest::clickEntry(*list, list->indexOfKey(QStringLiteral("bsA")));
    // sA has only q3, so the line shrinks to one point; the previous student's points must not
    // stay in the chart.
    EXPECT_EQ(static_cast<QLineSeries*>(history->chart()->series().front())->count(), 1);

    qmtest::clickNode(*tree, QStringLiteral("ad1")); // the department: its classes' students
    // The three students of c1 and sB, in the same term.
    EXPECT_EQ(w.shownStats().count(), 4);

    qmtest::clickNode(*tree, QStringLiteral("ac3")); // no evaluations at all
    EXPECT_TRUE(w.shownStats().isEmpty());
    // The stack has to switch to the label's page; setting the text alone would leave an old chart
    // in view.
    EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("LblHistogramEmpty"));
    EXPECT_EQ(qmtest::child<QLabel>(&w, "LblHistogramEmpty")->text(), QStringLiteral("所选班级没有测评记录"));
    EXPECT_EQ(qmtest::child<QLabel>(&w, "LblHistoryEmpty")->text(), QStringLiteral("请选择学生"));
    QTest::mouseClick(qmtest::child<QPushButton>(&w, "cmdSave"), Qt::LeftButton);
    EXPECT_EQ(messages().last(), QStringLiteral("没有可保存的统计图"));
    // Just one message in the whole test: selecting the empty class shows its notice inside the
    // window and pops up nothing.
    EXPECT_EQ(messages().shown().size(), 1);
}

TEST_P(FrmStatsTest, savesTheChartsAsPngAndPdf)
{
    qmtest::ScriptedFileDialogs dialogs;
    QTemporaryDir dir;
    FrmStats w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A class with scores must be selected first, since saving without a chart is refused, as the
    // test above shows.
    qmtest::clickNode(*qmtest::child<qm::ui::KeyedTree>(&w, "TreeView1"), QStringLiteral("ac1"));
    const struct
    {
        const char* file;
        // The leading four bytes of each format, so a PNG written under a .pdf name is caught. The
        // hex escape ends at the P, which is no hex digit.
        QByteArray magic;
    } cases[] = {{"chart.png", "\x89PNG"}, {"chart.pdf", "%PDF"}};
    for (const auto& c : cases) {
        const QString path = dir.filePath(QLatin1String(c.file));
        // The answer is queued before the click, because the click runs through the file dialog to
        // the final message before it returns.
        dialogs.chooseNext(path);
        QTest::mouseClick(qmtest::child<QPushButton>(&w, "cmdSave"), Qt::LeftButton);
        EXPECT_EQ(messages().last(), QStringLiteral("保存成功！"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        EXPECT_TRUE(f.read(4).startsWith(c.magic)) << c.file;
        // A file holding little more than its signature would pass the check above but not this
        // one.
        EXPECT_GT(f.size(), 1000) << c.file;
    }
}

// Runs each test once on SQLite and once on PostgreSQL, with the database's name in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, FrmStatsTest, testing::Values(qmtest::Db::SQLite, qmtest::Db::PostgreSQL),
                         qmtest::dbName);

} // namespace
