// Two users racing past the program's own "already exists" check: the database's
// uniqueness rule lets exactly one of them in, whatever the letter case.

#include "data/Recordset.h"
#include "support/TestDb.h"

#include <QThread>

#include <optional>
#include <thread>

using qm::ErrorCode;
using qmtest::Db;

namespace {

class UniquenessRaceTest : public qmtest::PreparedDatabaseTest
{
protected:
    // True once a session of the test database waits for a lock (PostgreSQL only).
    bool someoneWaitsForALock()
    {
        return qmtest::scalar(settings(),
                              QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity "
                                             "WHERE datname = current_database() AND wait_event_type = 'Lock'"))
                   .toInt() > 0;
    }
};

TEST_P(UniquenessRaceTest, OnlyOneOfTwoEqualStudentNumbersIsStored)
{
    const struct
    {
        const char* first;
        const char* second;
    } cases[] = {{"AB01", "AB01"}, {"ab01", "AB01"}};
    const QString insert =
        QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES (?, 'c1', ?, '学生')");

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        qmtest::execute(settings(), QStringLiteral("DELETE FROM students"));

        // The first user has inserted but not yet committed when the second one inserts.
        qm::Connection first;
        first.setSettings(settings());
        first.open();
        first.beginTrans();
        first.execute(insert, {QStringLiteral("s1"), QString::fromUtf8(c.first)});

        std::optional<ErrorCode> secondError;
        QString secondDetail;
        std::thread second([&] {
            // A Qt SQL connection belongs to the thread that opened it: open it here.
            qm::Connection conn;
            conn.setSettings(settings());
            try {
                conn.open();
                conn.execute(insert, {QStringLiteral("s2"), QString::fromUtf8(c.second)});
            } catch (const qm::Error& e) {
                secondError = e.code();
                secondDetail = e.detail();
            }
        });
        if (GetParam() == Db::PostgreSQL) {
            // Let the second insert reach the server and wait on the first one's row.
            bool waiting = false;
            for (int i = 0; i < 1000 && !(waiting = someoneWaitsForALock()); ++i)
                QThread::msleep(10);
            EXPECT_TRUE(waiting) << "the second insert never waited for the first";
        }
        first.commitTrans();
        second.join();

        ASSERT_TRUE(secondError.has_value()) << "the second insert succeeded";
        EXPECT_EQ(*secondError, ErrorCode::UniqueViolation) << secondDetail.toStdString();
        const auto stored = qmtest::rows(settings(), QStringLiteral("SELECT StuID, StuNo FROM students"));
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first().at(0).toString(), QStringLiteral("s1"));
        EXPECT_EQ(stored.first().at(1).toString(), QString::fromUtf8(c.first));
    }
}

// The same rule holds for rows added through an optimistic result set.
TEST_P(UniquenessRaceTest, RecordsetAddOfAnExistingNumberFails)
{
    qmtest::execute(settings(), QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) "
                                               "VALUES ('s1', 'c1', 'AB01', '学生')"));
    qm::Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT * FROM students WHERE 1=0"), {}, qm::LockMode::Optimistic);
    rs.addNew();
    for (const auto& [field, value] : {std::pair{"StuID", "s2"}, std::pair{"ClassID", "c1"}, std::pair{"StuNo", "ab01"},
                                       std::pair{"StuName", "学生"}})
        rs.setValue(field, QString::fromUtf8(value));
    EXPECT_QM_ERROR(rs.update(), ErrorCode::UniqueViolation);
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, UniquenessRaceTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
