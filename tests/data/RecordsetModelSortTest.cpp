// The grid model shown ordered by a column: texts in the database's text order,
// numbers by value, dates by date with empty values first, the set's own order kept
// for equal values and brought back when the set is read again, and rows added or
// removed while sorted.

#include "data/Recordset.h"
#include "data/RecordsetModel.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using qm::LockMode;
using qm::Recordset;
using qm::RecordsetModel;
using qmtest::Db;

namespace {

class RecordsetModelSortTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        qmtest::PreparedDatabaseTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        const struct
        {
            const char* id;
            const char* memo;
            QVariant total;
            QVariant date;
        } rows[] = {
            {"r1", "张三", 9.5, QStringLiteral("2024-11-02")},       {"r2", "李四", 85.0, QVariant()},
            {"r3", "阿明", 10.0, QStringLiteral("2023-01-15")},      {"r4", "王五", 85.0, QStringLiteral("2024-03-01")},
            {"r5", "Bob", QVariant(), QStringLiteral("2024-03-01")},
        };
        for (const auto& r : rows)
            qmtest::execute(
                settings(),
                QStringLiteral("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, SMemo, STotal, SDate) "
                               "VALUES (?, ?, '2024', '2025', '一', ?, ?, ?)"),
                {QString::fromLatin1(r.id), QString::fromLatin1(r.id), QString::fromUtf8(r.memo), r.total, r.date});
        m_rs.open(conn(), QStringLiteral("SELECT ID, SMemo, STotal, SDate FROM Score ORDER BY ID"), {},
                  LockMode::BatchOptimistic);
        m_model.setRecordset(&m_rs);
    }

    QStringList ids() const
    {
        QStringList out;
        for (int row = 0; row < m_model.rowCount(); ++row)
            out << m_model.data(m_model.index(row, 0)).toString();
        return out;
    }

    Recordset m_rs;
    RecordsetModel m_model{{{"编号", "ID"}, {"备注", "SMemo"}, {"总分", "STotal"}, {"日期", "SDate"}}};
};

TEST_P(RecordsetModelSortTest, OrdersByTextNumberAndDate)
{
    QAbstractItemModelTester tester(&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const struct
    {
        int column;
        Qt::SortOrder order;
        QStringList expected;
    } cases[] = {
        // Chinese by pinyin, a(阿) li(李) wang(王) zhang(张), then Latin (ICU's zh order)
        {1, Qt::AscendingOrder, {"r3", "r2", "r4", "r1", "r5"}},
        {1, Qt::DescendingOrder, {"r5", "r1", "r4", "r2", "r3"}},
        // by value (9.5 before 10), empty first, equal values in the set's order both ways
        {2, Qt::AscendingOrder, {"r5", "r1", "r3", "r2", "r4"}},
        {2, Qt::DescendingOrder, {"r2", "r4", "r3", "r1", "r5"}},
        {3, Qt::AscendingOrder, {"r2", "r3", "r4", "r5", "r1"}},
        {-1, Qt::AscendingOrder, {"r1", "r2", "r3", "r4", "r5"}},
    };
    for (const auto& c : cases) {
        m_model.sortByColumn(c.column, c.order);
        EXPECT_EQ(ids(), c.expected) << "column " << c.column << " order " << int(c.order);
        for (int row = 0; row < m_model.rowCount(); ++row)
            EXPECT_EQ(m_model.modelRow(m_model.setRow(row)), row);
    }
}

TEST_P(RecordsetModelSortTest, FollowsRowsAddedAndRemovedWhileSortedAndForgetsTheOrderOnReading)
{
    QAbstractItemModelTester tester(&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_model.sortByColumn(1, Qt::AscendingOrder);
    m_rs.addNew(); // shows at the end while sorted
    m_rs.setValue("ID", QStringLiteral("r6"));
    m_rs.setValue("SMemo", QStringLiteral("阿"));
    m_rs.update();
    EXPECT_EQ(ids(), (QStringList{"r3", "r2", "r4", "r1", "r5", "r6"}));
    EXPECT_EQ(m_model.setRow(5), 5);

    m_rs.setCurrentRow(2); // r3
    m_rs.deleteCurrent();
    EXPECT_EQ(ids(), (QStringList{"r2", "r4", "r1", "r5", "r6"}));
    m_rs.setCurrentRow(0); // r1 in the set
    m_rs.setValue("SMemo", QStringLiteral("改"));
    m_rs.update();
    EXPECT_EQ(m_model.data(m_model.index(2, 1)).toString(), QStringLiteral("改"));

    QSignalSpy cleared(&m_model, &RecordsetModel::sortCleared);
    m_rs.open(conn(), QStringLiteral("SELECT ID, SMemo, STotal, SDate FROM Score ORDER BY ID"), {},
              LockMode::BatchOptimistic);
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_EQ(m_model.sortColumn(), -1);
    EXPECT_EQ(ids(), (QStringList{"r1", "r2", "r3", "r4", "r5"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetModelSortTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
