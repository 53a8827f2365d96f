// The found students read a page at a time on each backend: the grid model grows
// by fetchMore in number order, each page announced as rows added at the end, a column's order (the database's text
// order for texts, by value for the birth date, empty values last going up, the number as the tie-break) reads the same
// rows whatever the page size, and the current student stays current when the order changes.

#include "data/PagedQuery.h"
#include "data/Recordset.h"
#include "data/RecordsetModel.h"
#include "query/QueryStore.h"
#include "support/College.h"
#include "support/TestDb.h"

#include <QSignalSpy>

using qm::PagedQuery;
using qm::QueryStore;
using qmtest::Db;

namespace {

class StudentPagesTest : public qmtest::PreparedDatabaseTest
{
protected:
    // Seven students of two classes, with repeated names, empty sexes and birth dates.
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        college.cls("d1", "计算机系").cls("c1", "软件班", "d1").cls("c2", "网络班", "d1");
        struct Row
        {
            const char* no;
            const char* name;
            QVariant sex;
            QVariant birth;
            const char* cls;
        };
        const Row rows[] = {{"A01", "张三", "男", "2001-05-01", "c1"}, {"A02", "李四", "女", {}, "c2"},
                            {"A03", "王五", "男", "1999-12-31", "c1"}, {"A04", "阿明", {}, "2001-05-01", "c2"},
                            {"A05", "赵六", "女", "2000-01-15", "c1"}, {"A06", "李四", "男", {}, "c1"},
                            {"A07", "陈七", {}, "1998-03-03", "c2"}};
        for (const Row& r : rows)
            college.insert("students", {{"StuID", QStringLiteral("s") + r.no},
                                        {"ClassID", r.cls},
                                        {"StuNo", r.no},
                                        {"StuName", QString::fromUtf8(r.name)},
                                        {"Sex", r.sex},
                                        {"Birth", r.birth}});
    }

    static QStringList numbers(const qm::Recordset& rs)
    {
        QStringList out;
        for (int row = 0; row < rs.recordCount(); ++row)
            out << rs.textAt(row, rs.fieldIndex("StuNo"));
        return out;
    }
    void openAll(PagedQuery& pages) { pages.open(conn(), QueryStore::pagedStudents({})); }
    static void readToTheEnd(PagedQuery& pages)
    {
        for (int guard = 0; pages.canFetchMore() && guard < 100; ++guard)
            pages.fetchMore();
        EXPECT_FALSE(pages.canFetchMore());
    }
};

TEST_P(StudentPagesTest, TheModelGrowsByFetchMoreInNumberOrder)
{
    qm::Recordset rs;
    PagedQuery pages(rs, 3);
    qm::RecordsetModel model({{"学号", "StuNo"}, {"姓名", "StuName"}});
    model.setRecordset(&rs);
    model.setFeed(&pages);
    EXPECT_FALSE(model.canFetchMore({}));

    openAll(pages);
    EXPECT_EQ(pages.count(), 7);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QList<int> seen{model.rowCount()};
    while (model.canFetchMore({})) {
        model.fetchMore({});
        seen << model.rowCount();
    }
    EXPECT_EQ(seen, (QList<int>{3, 6, 7}));
    // Each page is announced as rows added at the end.
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 5);
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 6);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 6);
    EXPECT_EQ(numbers(rs), (QStringList{"A01", "A02", "A03", "A04", "A05", "A06", "A07"}));
    EXPECT_EQ(model.index(6, 1).data().toString(), "陈七");

    // A filter narrows the rows and the count alike; a short page ends the reading.
    qm::query::FilterInput input;
    input.classId = "c1";
    const auto filter = QueryStore(conn()).filter(input);
    pages.open(conn(), QueryStore::pagedStudents(filter));
    EXPECT_EQ(pages.count(), 4);
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(numbers(rs), (QStringList{"A01", "A03", "A05", "A06"}));
    EXPECT_FALSE(model.canFetchMore({}));
}

TEST_P(StudentPagesTest, AColumnsOrderReadsTheSameRowsWhateverThePageSize)
{
    struct Case
    {
        const char* field;
        Qt::SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        // By pinyin: a, chen, li, wang, zhang, zhao; the two 李四 by number both ways.
        {"StuName", Qt::AscendingOrder, {"A04", "A07", "A02", "A06", "A03", "A01", "A05"}},
        {"StuName", Qt::DescendingOrder, {"A05", "A01", "A03", "A02", "A06", "A07", "A04"}},
        // 男 (nán) before 女 (nǚ), the empty ones last going up and first going down.
        {"Sex", Qt::AscendingOrder, {"A01", "A03", "A06", "A02", "A05", "A04", "A07"}},
        {"Sex", Qt::DescendingOrder, {"A04", "A07", "A02", "A05", "A01", "A03", "A06"}},
        {"Birth", Qt::AscendingOrder, {"A07", "A03", "A05", "A01", "A04", "A02", "A06"}},
        {"Birth", Qt::DescendingOrder, {"A02", "A06", "A01", "A04", "A05", "A03", "A07"}},
        // 网络班 (wǎng) before 软件班 (ruǎn) going down.
        {"ClassName", Qt::DescendingOrder, {"A02", "A04", "A07", "A01", "A03", "A05", "A06"}},
        {"StuNo", Qt::DescendingOrder, {"A07", "A06", "A05", "A04", "A03", "A02", "A01"}},
        // A field that is not a column of the query is the number order.
        {"Photo", Qt::DescendingOrder, {"A01", "A02", "A03", "A04", "A05", "A06", "A07"}},
    };
    for (const Case& c : cases) {
        for (int pageRows : {1, 2, 3, 50}) {
            qm::Recordset rs;
            PagedQuery pages(rs, pageRows);
            openAll(pages);
            pages.sortBy(c.field, c.order);
            readToTheEnd(pages);
            EXPECT_EQ(numbers(rs), c.expected) << c.field << " " << int(c.order) << " pages of " << pageRows;
            // The registration forms and the export read the same order at once.
            QStringList ids;
            for (const QString& no : c.expected)
                ids << QStringLiteral("s") + no;
            EXPECT_EQ(QueryStore(conn()).studentIds({}, pages.orderBy()), ids) << c.field;
        }
    }
}

TEST_P(StudentPagesTest, TheCurrentStudentStaysCurrentWhenTheOrderChanges)
{
    qm::Recordset rs;
    PagedQuery pages(rs, 2);
    openAll(pages);
    pages.fetchUpTo(5);
    ASSERT_GE(rs.recordCount(), 6);
    rs.setCurrentRow(5);
    ASSERT_EQ(rs.text("StuNo"), "A06");

    struct Step
    {
        const char* field;
        Qt::SortOrder order;
        int row;
    };
    const Step steps[] = {{"StuName", Qt::AscendingOrder, 3},
                          {"Birth", Qt::DescendingOrder, 1},
                          {"Sex", Qt::AscendingOrder, 2},
                          {"Sex", Qt::DescendingOrder, 6},
                          {"", Qt::AscendingOrder, 5}};
    for (const Step& s : steps) {
        pages.sortBy(s.field, s.order);
        EXPECT_EQ(rs.currentRow(), s.row) << s.field;
        EXPECT_EQ(rs.text("StuNo"), "A06") << s.field;
        EXPECT_EQ(pages.sortField(), QString::fromUtf8(s.field));
    }

    // A student deleted meanwhile leaves the first row current.
    qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sA06'");
    pages.sortBy("StuName", Qt::DescendingOrder);
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_EQ(rs.text("StuNo"), "A05");
}

// Windowed: the model shows a row for every student found once counted, each row
// read where it is asked for, from either end and in any order, with no more pages
// held than allowed.
TEST_P(StudentPagesTest, AWindowShowsAnyRowAndHoldsBoundedPages)
{
    const QStringList all{"A01", "A02", "A03", "A04", "A05", "A06", "A07"};
    struct Case
    {
        int pageRows;
        int heldPages;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{2, 2}, Case{3, 2}, Case{50, 4}}) {
        qm::Recordset rs;
        PagedQuery pages(rs, c.pageRows);
        pages.setWindow(c.heldPages);
        qm::RecordsetModel model({{"学号", "StuNo"}, {"姓名", "StuName"}});
        model.setRecordset(&rs);
        model.setFeed(&pages);
        openAll(pages);
        const QString at = QStringLiteral("pages of %1, %2 held").arg(c.pageRows).arg(c.heldPages);
        // The first page until the count, then every row at once.
        EXPECT_EQ(model.rowCount(), std::min(c.pageRows, 7)) << at.toStdString();
        EXPECT_EQ(rs.text("StuNo"), "A01");
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        if (model.canFetchMore({}))
            model.fetchMore({});
        EXPECT_FALSE(model.canFetchMore({}));
        ASSERT_EQ(model.rowCount(), 7) << at.toStdString();
        EXPECT_EQ(inserted.size(), c.pageRows < 7 ? 1 : 0);

        // The last row first, then every row backwards, forwards and leaping about.
        QList<int> visits{6};
        for (int r = 6; r >= 0; --r)
            visits << r;
        for (int r = 0; r < 7; ++r)
            visits << r;
        visits << 3 << 6 << 0 << 5 << 1 << 4 << 2;
        for (int r : visits) {
            EXPECT_EQ(model.index(r, 0).data().toString(), all.at(r)) << at.toStdString() << " row " << r;
            EXPECT_LE(pages.heldPageCount(), c.heldPages) << at.toStdString();
        }
        EXPECT_EQ(model.index(6, 1).data().toString(), "陈七");

        // The current row: the set holds it alone, read by its key.
        model.setCurrentRow(6);
        EXPECT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.text("StuNo"), "A07");
        EXPECT_EQ(model.modelRow(rs.currentRow()), 6);
        EXPECT_EQ(pages.currentKey().toString(), "A07");

        // While reads are held a row of a page not held shows empty and nothing is read.
        if (c.pageRows == 1) {
            pages.holdReads(true);
            const int held = pages.heldPageCount();
            EXPECT_EQ(model.index(0, 0).data().toString(), "") << at.toStdString();
            EXPECT_EQ(pages.heldPageCount(), held);
            pages.holdReads(false);
            EXPECT_EQ(model.index(0, 0).data().toString(), "A01") << at.toStdString();
        }
    }
}

// Windowed, a column's order read from the end first gives the same rows as from
// the start, and the current student stays current through each order.
TEST_P(StudentPagesTest, AWindowInAColumnsOrderReadsFromTheEndAndKeepsTheCurrentStudent)
{
    struct Case
    {
        const char* field;
        Qt::SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {"StuName", Qt::AscendingOrder, {"A04", "A07", "A02", "A06", "A03", "A01", "A05"}},
        {"StuName", Qt::DescendingOrder, {"A05", "A01", "A03", "A02", "A06", "A07", "A04"}},
        {"Sex", Qt::AscendingOrder, {"A01", "A03", "A06", "A02", "A05", "A04", "A07"}},
        {"Sex", Qt::DescendingOrder, {"A04", "A07", "A02", "A05", "A01", "A03", "A06"}},
        {"Birth", Qt::AscendingOrder, {"A07", "A03", "A05", "A01", "A04", "A02", "A06"}},
        {"Birth", Qt::DescendingOrder, {"A02", "A06", "A01", "A04", "A05", "A03", "A07"}},
        {"ClassName", Qt::DescendingOrder, {"A02", "A04", "A07", "A01", "A03", "A05", "A06"}},
        {"StuNo", Qt::DescendingOrder, {"A07", "A06", "A05", "A04", "A03", "A02", "A01"}},
        {"", Qt::AscendingOrder, {"A01", "A02", "A03", "A04", "A05", "A06", "A07"}},
    };
    for (int pageRows : {1, 2, 3}) {
        qm::Recordset rs;
        PagedQuery pages(rs, pageRows);
        pages.setWindow(2);
        qm::RecordsetModel model(QList<qm::GridColumn>{{"学号", "StuNo"}});
        model.setRecordset(&rs);
        model.setFeed(&pages);
        openAll(pages);
        model.fetchMore({});
        model.setCurrentRow(5); // A06 by number
        ASSERT_EQ(rs.text("StuNo"), "A06");
        for (const Case& c : cases) {
            pages.sortBy(c.field, c.order);
            ASSERT_EQ(model.rowCount(), 7);
            EXPECT_EQ(rs.text("StuNo"), "A06") << c.field;
            EXPECT_EQ(model.modelRow(rs.currentRow()), c.expected.indexOf("A06")) << c.field;
            QStringList fromTheEnd;
            for (int r = 6; r >= 0; --r)
                fromTheEnd.prepend(model.index(r, 0).data().toString());
            EXPECT_EQ(fromTheEnd, c.expected) << c.field << " " << int(c.order) << " pages of " << pageRows;
            QStringList fromTheStart;
            for (int r = 0; r < 7; ++r)
                fromTheStart << model.index(r, 0).data().toString();
            EXPECT_EQ(fromTheStart, c.expected) << c.field << " " << int(c.order) << " pages of " << pageRows;
        }
    }
}

// Windowed, rows another connection deletes or adds while pages are held: the
// current row is read by its key, so it shows the student of its grid row or none;
// pages read later show the rows as they are now, and a new count reads them again.
TEST_P(StudentPagesTest, AWindowSurvivesRowsDeletedAndAddedUnderneath)
{
    qm::Recordset rs;
    PagedQuery pages(rs, 2);
    pages.setWindow(2);
    qm::RecordsetModel model(QList<qm::GridColumn>{{"学号", "StuNo"}});
    model.setRecordset(&rs);
    model.setFeed(&pages);
    openAll(pages);
    model.fetchMore({});
    ASSERT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.index(2, 0).data().toString(), "A03"); // pages 0 and 1 held

    qmtest::execute(settings(), "DELETE FROM students WHERE StuID IN ('sA03', 'sA07')");
    // The held page still shows A03; made current it reads as gone, not as another student.
    model.setCurrentRow(2);
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_TRUE(pages.currentKey().isNull());
    EXPECT_EQ(model.modelRow(rs.currentRow()), -1);
    model.setCurrentRow(1);
    EXPECT_EQ(rs.text("StuNo"), "A02");
    // Pages read now hold the rows as they are; rows past the end show empty.
    for (int r = 0; r < 7; ++r) {
        const QString no = model.index(r, 0).data().toString();
        EXPECT_TRUE(no.isEmpty() || (no != "A07" && (no != "A03" || r == 2))) << r << " " << no.toStdString();
        model.setCurrentRow(r);
        if (rs.recordCount() > 0) {
            EXPECT_EQ(rs.text("StuNo"), no) << r;
        }
    }
    // A new count reads them again, the current student kept.
    model.setCurrentRow(3);
    const QString current = rs.text("StuNo");
    ASSERT_FALSE(current.isEmpty());
    qmtest::execute(settings(),
                    "INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('sA00', 'c1', 'A00', '钱八')");
    pages.showCount(6);
    EXPECT_EQ(model.rowCount(), 6);
    QStringList now;
    for (int r = 0; r < 6; ++r)
        now << model.index(r, 0).data().toString();
    EXPECT_EQ(now, (QStringList{"A00", "A01", "A02", "A04", "A05", "A06"}));
    pages.sortBy("StuNo", Qt::DescendingOrder);
    EXPECT_EQ(rs.text("StuNo"), current);
    EXPECT_EQ(model.index(model.modelRow(rs.currentRow()), 0).data().toString(), current);
}

INSTANTIATE_TEST_SUITE_P(Backends, StudentPagesTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
