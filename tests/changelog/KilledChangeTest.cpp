// A change killed with SIGKILL on both backends: a process ranks a class through the
// store and is killed at a chosen moment of it (qm_killed_change stops there and says
// so on its output); afterwards the ranks and their entry are both there or neither.

#include "support/College.h"
#include "support/TestDb.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using qmtest::Db;

namespace {

class KilledChangeTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College(settings()).small();
        // A second evaluation in c1 for the term, so that the ranking changes two rows.
        qmtest::College(settings())
            .insert("Score", {{"ID", "t-s9"},
                              {"StuID", "s9"},
                              {"SYear1", "2023"},
                              {"SYear2", "2024"},
                              {"STerm", "1"},
                              {"STotal", 80.0}});
    }

    // Runs the helper up to `moment` and kills it there; false when it never got there.
    bool killAt(const char* moment)
    {
        const qm::ConnectionSettings s = settings();
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (s.password)
            env.insert(QStringLiteral("QM_KILLED_PASSWORD"), *s.password);
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(QM_KILLED_CHANGE),
                     {QString::fromLatin1(moment), s.provider, s.dataSource, s.initialCatalog, s.userId});
        // The line comes when the helper stopped; the time limit only ends a failed run.
        QByteArray said;
        while (!said.contains('\n') && helper.waitForReadyRead(30000))
            said += helper.readAllStandardOutput();
        const bool paused = said == "paused\n";
        helper.kill();
        EXPECT_TRUE(helper.waitForFinished(30000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << "killed, not ended";
        return paused;
    }

    qint64 count(const QString& sql) { return qmtest::scalar(settings(), sql).toLongLong(); }
};

TEST_P(KilledChangeTest, TheChangeAndItsEntryAreBothThereOrNeither)
{
    const struct
    {
        const char* moment;
        qint64 ranked;  // evaluations of c1 with a rank afterwards
        qint64 entries; // entries in the log afterwards
    } cases[] = {
        {"changed", 0, 0},
        {"logged", 0, 0},
        {"committed", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        qmtest::execute(settings(), QStringLiteral("UPDATE Score SET SOrder = NULL"));
        qmtest::execute(settings(), QStringLiteral("DELETE FROM ChangeLog"));
        ASSERT_TRUE(killAt(c.moment));
        // On PostgreSQL the killed session's locks are gone once this write gets them.
        qmtest::execute(settings(), QStringLiteral("UPDATE Score SET SMemo = SMemo WHERE ID IN ('t-s9', 't-s10')"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Score WHERE SOrder IS NOT NULL AND ID IN ('t-s9', "
                                       "'t-s10')")),
                  c.ranked);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ChangeLog")), c.entries);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ChangeLog WHERE TableName = 'Score' AND RowID = 'c1' "
                                       "AND UserNo = 'teacher1' AND AfterValues LIKE '%\"t-s9\":1%' AND "
                                       "AfterValues LIKE '%\"t-s10\":2%'")),
                  c.entries)
            << "the entry names both ranks";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, KilledChangeTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
