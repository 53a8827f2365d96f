// Schema versions: init makes the current one, quillmere-db upgrade brings a database
// of the nine tables alone (version 0, as init and demo made it before versions were
// recorded) to it without changing a row, and status tells them apart.

#include "data/Connection.h"
#include "data/Schema.h"
#include "setup/ToolRunner.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using qmtest::Db;
using namespace setuptest;

namespace {

class UpgradeTest : public testing::TestWithParam<Db>
{
};

// Every row of the nine tables, table by table, in key order.
QList<QVariantList> snapshot(const qm::ConnectionSettings& settings)
{
    QList<QVariantList> out;
    for (const QString& table : qm::tableNames()) {
        out.append({table});
        out +=
            qmtest::rows(settings, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, qm::keyColumnOf(table)));
    }
    return out;
}

QVariant versionIn(const qm::ConnectionSettings& settings)
{
    return qmtest::scalar(settings, QStringLiteral("SELECT Version FROM SchemaVersion"));
}

// A database of version 0 with demo data: what init and demo made before versions were
// recorded (the nine tables come from the same script; nothing else was there).
void makeVersionZero(const qm::ConnectionSettings& settings)
{
    ASSERT_EQ(initWithPasswordFile(settings, "Demo-pass1\n").exitCode, 0);
    const ToolRun demo =
        runTool({QStringLiteral("demo"), QStringLiteral("--students"), QStringLiteral("40")}, settings);
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    qmtest::execute(settings, QStringLiteral("DROP TABLE ChangeLog"));
    qmtest::execute(settings, QStringLiteral("DROP TABLE SchemaVersion"));
}

TEST_P(UpgradeTest, InitMakesTheCurrentVersion)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    ASSERT_EQ(initWithPasswordFile(db.settings(), "Pass-word1\n").exitCode, 0);
    EXPECT_EQ(versionIn(db.settings()).toInt(), qm::kSchemaVersion);
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM SchemaVersion")).toInt(), 1);
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM ChangeLog")).toInt(), 0);
    const ToolRun status = runTool({QStringLiteral("status")}, db.settings());
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_TRUE(status.out.contains(QStringLiteral("结构版本 %1").arg(qm::kSchemaVersion))) << status.out.toStdString();
}

TEST_P(UpgradeTest, AnOlderDatabaseIsUpgradedWithoutLoss)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    makeVersionZero(db.settings());
    const QList<QVariantList> before = snapshot(db.settings());
    ASSERT_GT(before.size(), 100);

    const ToolRun old = runTool({QStringLiteral("status")}, db.settings());
    EXPECT_EQ(old.exitCode, 4) << old.out.toStdString() << old.err.toStdString();
    EXPECT_TRUE(old.out.contains(QStringLiteral("quillmere-db upgrade"))) << old.out.toStdString();

    const ToolRun upgrade = runTool({QStringLiteral("upgrade")}, db.settings());
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_TRUE(upgrade.out.contains(QStringLiteral("从结构版本 0 升级到 %1").arg(qm::kSchemaVersion)))
        << upgrade.out.toStdString();
    EXPECT_EQ(versionIn(db.settings()).toInt(), qm::kSchemaVersion);
    EXPECT_EQ(snapshot(db.settings()), before) << "no row of the nine tables changed";
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM ChangeLog")).toInt(), 0);
    EXPECT_EQ(runTool({QStringLiteral("status")}, db.settings()).exitCode, 0);

    // Again: nothing to do, nothing changed.
    const ToolRun again = runTool({QStringLiteral("upgrade")}, db.settings());
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("未做任何修改"))) << again.out.toStdString();
    EXPECT_EQ(snapshot(db.settings()), before);
}

TEST_P(UpgradeTest, ANewerOrUnpreparedDatabaseIsRefusedUnchanged)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    if (db.db() == Db::SQLite)
        db.touch();
    const ToolRun unprepared = runTool({QStringLiteral("upgrade")}, db.settings());
    EXPECT_EQ(unprepared.exitCode, 1);
    EXPECT_TRUE(unprepared.err.contains(QStringLiteral("数据库未准备"))) << unprepared.err.toStdString();

    ASSERT_EQ(initWithPasswordFile(db.settings(), "Pass-word1\n").exitCode, 0);
    qmtest::execute(db.settings(), QStringLiteral("UPDATE SchemaVersion SET Version = ?"), {qm::kSchemaVersion + 1});
    const ToolRun newer = runTool({QStringLiteral("upgrade")}, db.settings());
    EXPECT_EQ(newer.exitCode, 1);
    EXPECT_TRUE(newer.err.contains(QStringLiteral("比本程序的版本 %1 新").arg(qm::kSchemaVersion)))
        << newer.err.toStdString();
    EXPECT_TRUE(newer.err.contains(QStringLiteral("未做任何修改"))) << newer.err.toStdString();
    EXPECT_EQ(versionIn(db.settings()).toInt(), qm::kSchemaVersion + 1);
    EXPECT_EQ(runTool({QStringLiteral("status")}, db.settings()).exitCode, 2);
}

// The upgrade is one transaction: a step that fails leaves the database of version 0.
TEST_P(UpgradeTest, AFailedUpgradeLeavesTheDatabaseAsItWas)
{
    qmtest::PreparedDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    qmtest::execute(db.settings(), QStringLiteral("DROP TABLE ChangeLog"));
    qmtest::execute(db.settings(), QStringLiteral("DROP TABLE SchemaVersion"));
    // A table of the name the step creates stops it halfway, after SchemaVersion.
    qmtest::execute(db.settings(), QStringLiteral("CREATE TABLE ChangeLog (x INTEGER)"));
    db.conn().close();
    db.conn().openForSetup();
    EXPECT_EQ(qm::schemaVersion(db.conn()), 0);
    EXPECT_THROW(qm::upgradeSchema(db.conn()), qm::Error);
    EXPECT_FALSE(db.conn().inTransaction());
    EXPECT_EQ(qm::schemaVersion(db.conn()), 0) << "SchemaVersion was rolled back with the rest";
}

TEST_P(UpgradeTest, PruningRemovesOldEntriesAndLogsItself)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    ASSERT_EQ(initWithPasswordFile(db.settings(), "Pass-word1\n").exitCode, 0);
    const QString insert = QStringLiteral("INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action) "
                                          "VALUES (?, 'u', 'Classes', 'c1', 'add')");
    for (const char* at : {"2020-01-01T00:00:00.000Z", "2021-06-30T12:00:00.000Z", "2030-01-01T00:00:00.000Z"})
        qmtest::execute(db.settings(), insert, {QString::fromLatin1(at)});
    const ToolRun bad = runTool(
        {QStringLiteral("changelog"), QStringLiteral("--prune-before"), QStringLiteral("2021-13-01")}, db.settings());
    EXPECT_EQ(bad.exitCode, 2);
    const ToolRun prune = runTool(
        {QStringLiteral("changelog"), QStringLiteral("--prune-before"), QStringLiteral("2025-01-01")}, db.settings());
    EXPECT_EQ(prune.exitCode, 0) << prune.err.toStdString();
    EXPECT_TRUE(prune.out.contains(QStringLiteral("2 条"))) << prune.out.toStdString();
    EXPECT_EQ(qmtest::joinedRows(db.settings(), QStringLiteral("SELECT UserNo, TableName, Action, BeforeValues FROM "
                                                               "ChangeLog ORDER BY LogID")),
              (QStringList{"u|Classes|add|<null>",
                           "quillmere-db|ChangeLog|prune|{\"before\":\"2025-01-01\",\"entries\":2}"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, UpgradeTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
