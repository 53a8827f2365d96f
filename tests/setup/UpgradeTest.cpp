// Schema versions: init makes the current one, quillmere-db upgrade brings a database
// of the nine tables alone (version 0, as init and demo made it before versions were
// recorded) or of version 1 (the archives' document before its name on SQLite) to it
// without changing a row, and status tells them apart.

#include "data/Connection.h"
#include "data/Schema.h"
#include "setup/ToolRunner.h"
#include "support/OlderSchema.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using qmtest::Db;
using namespace setuptest;

namespace {

class UpgradeTest : public testing::TestWithParam<Db>
{
};

// Every row of the nine tables, table by table, in key order, each value by its
// column's name (an upgrade may move a column).
QList<QVariantMap> snapshot(const qm::ConnectionSettings& settings)
{
    QList<QVariantMap> out;
    for (const QString& table : qm::tableNames()) {
        out.append({{QStringLiteral("table"), table}});
        out += qmtest::rowsByName(settings, table);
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
    // The archives' document ends its row on SQLite (PostgreSQL keeps the order it had).
    const QStringList columns = qmtest::columnsOf(db.settings(), QStringLiteral("Archives"));
    EXPECT_EQ(columns.last().compare(QLatin1String(db.db() == Db::SQLite ? "Doc" : "DocName"), Qt::CaseInsensitive), 0)
        << columns.join(QLatin1Char(',')).toStdString();
}

TEST_P(UpgradeTest, AnOlderDatabaseIsUpgradedWithoutLoss)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    makeVersionZero(db.settings());
    const QList<QVariantMap> before = snapshot(db.settings());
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

// Version 1 as init and demo made it, with documents of several sizes beside the
// demo's: the upgrade keeps every archive and its document byte for byte, and on
// SQLite the document becomes the last column with the table's indexes and rules.
TEST_P(UpgradeTest, VersionOneIsUpgradedKeepingEveryArchiveAndItsDocument)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    ASSERT_EQ(initWithPasswordFile(db.settings(), "Demo-pass1\n").exitCode, 0);
    const ToolRun demo =
        runTool({QStringLiteral("demo"), QStringLiteral("--students"), QStringLiteral("40")}, db.settings());
    ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    const QList<QVariantList> ids = qmtest::rows(db.settings(), QStringLiteral("SELECT ID FROM Archives ORDER BY ID"));
    ASSERT_GE(ids.size(), 4);
    // A document of many pages, one of a single byte, an empty one, none.
    const QVariant documents[] = {qmtest::randomBytes(qint64(3) * 1024 * 1024 + 7), QByteArray("x"), QByteArray(""),
                                  QVariant(QMetaType::fromType<QByteArray>())};
    for (qsizetype i = 0; i < qsizetype(std::size(documents)); ++i)
        qmtest::execute(db.settings(), QStringLiteral("UPDATE Archives SET Doc = ? WHERE ID = ?"),
                        {documents[i], ids.at(i).first()});
    const qint64 logged = qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM ChangeLog")).toLongLong();
    qmtest::makeSchemaVersionOne(db.settings());
    const QStringList oldColumns = qmtest::columnsOf(db.settings(), QStringLiteral("Archives"));
    EXPECT_EQ(oldColumns.last().compare(QStringLiteral("DocName"), Qt::CaseInsensitive), 0)
        << "version 1 keeps the document before its name";
    const QList<QVariantMap> before = snapshot(db.settings());
    const QList<QVariantMap> archives = qmtest::rowsByName(db.settings(), QStringLiteral("Archives"));
    ASSERT_EQ(archives.size(), ids.size());
    EXPECT_EQ(archives.first().value(QStringLiteral("doc")).toByteArray().size(), 3 * 1024 * 1024 + 7);
    // The kind of every document as stored (null, empty, bytes) is kept too.
    const QString kinds = QStringLiteral("SELECT ID, %1 FROM Archives ORDER BY ID")
                              .arg(db.db() == Db::SQLite ? QStringLiteral("typeof(Doc), length(Doc)")
                                                         : QStringLiteral("Doc IS NULL, length(Doc)"));
    const QStringList kindsBefore = qmtest::joinedRows(db.settings(), kinds);

    const ToolRun old = runTool({QStringLiteral("status")}, db.settings());
    EXPECT_EQ(old.exitCode, 4) << old.out.toStdString() << old.err.toStdString();
    const ToolRun upgrade = runTool({QStringLiteral("upgrade")}, db.settings());
    EXPECT_EQ(upgrade.exitCode, 0) << upgrade.err.toStdString();
    EXPECT_TRUE(upgrade.out.contains(QStringLiteral("从结构版本 1 升级到 %1").arg(qm::kSchemaVersion)))
        << upgrade.out.toStdString();
    EXPECT_EQ(versionIn(db.settings()).toInt(), qm::kSchemaVersion);
    EXPECT_EQ(snapshot(db.settings()), before) << "every row of the nine tables, every document byte for byte";
    EXPECT_EQ(qmtest::joinedRows(db.settings(), kinds), kindsBefore);
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM ChangeLog")).toLongLong(), logged);
    EXPECT_EQ(runTool({QStringLiteral("status")}, db.settings()).exitCode, 0);

    QStringList columns = oldColumns;
    if (db.db() == Db::SQLite) {
        columns.removeAt(columns.size() - 2);
        columns << QStringLiteral("Doc");
        EXPECT_EQ(qmtest::joinedRows(db.settings(), QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                                   "tbl_name = 'Archives' AND type = 'index' AND "
                                                                   "sql IS NOT NULL ORDER BY name")),
                  (QStringList{"ix_archives_class", "ux_archives_arcno"}));
    }
    EXPECT_EQ(qmtest::columnsOf(db.settings(), QStringLiteral("Archives")), columns);
    // The table's rules hold: a number taken once, a name and a class required.
    const QString insert = QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName) VALUES (?, ?, ?, ?)");
    const QVariant arcNo = archives.first().value(QStringLiteral("arcno"));
    for (const QVariantList& values : {QVariantList{"new1", "0", arcNo.toString().toLower(), "重复"},
                                       QVariantList{"new2", "0", "新号", QVariant(QMetaType::fromType<QString>())},
                                       QVariantList{archives.first().value(QStringLiteral("id")), "0", "新号", "x"}}) {
        SCOPED_TRACE(qmtest::joined(values).toStdString());
        EXPECT_THROW(qmtest::execute(db.settings(), insert, values), qm::Error);
    }
    qmtest::execute(db.settings(), insert, {"new3", "0", "新号", "新档案"});
    EXPECT_EQ(qmtest::rowsByName(db.settings(), QStringLiteral("Archives")).size(), archives.size() + 1);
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

// A step of version 2 that fails halfway leaves version 1 with its archives: on
// SQLite after the rows were copied and the old table dropped (a view over the
// table keeps the new one from taking its name).
TEST_P(UpgradeTest, AFailedStepTwoLeavesVersionOneAsItWas)
{
    qmtest::PreparedDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    qmtest::execute(db.settings(),
                    QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName, Doc, DocName) "
                                   "VALUES ('a1', '0', 'N1', '档案', ?, 'a.doc')"),
                    {qmtest::randomBytes(70000)});
    qmtest::makeSchemaVersionOne(db.settings());
    const QList<QVariantMap> before = qmtest::rowsByName(db.settings(), QStringLiteral("Archives"));
    const QStringList columns = qmtest::columnsOf(db.settings(), QStringLiteral("Archives"));
    // On PostgreSQL the step records the version only: the version table itself fails it.
    qmtest::execute(db.settings(), db.db() == Db::SQLite
                                       ? QStringLiteral("CREATE VIEW ArchivesSeen AS SELECT ID FROM Archives")
                                       : QStringLiteral("ALTER TABLE SchemaVersion ADD CHECK (Version < 2)"));
    db.conn().close();
    db.conn().openForSetup();
    EXPECT_THROW(qm::upgradeSchema(db.conn()), qm::Error);
    EXPECT_FALSE(db.conn().inTransaction());
    EXPECT_EQ(qm::schemaVersion(db.conn()), 1);
    EXPECT_EQ(qmtest::rowsByName(db.settings(), QStringLiteral("Archives")), before);
    EXPECT_EQ(qmtest::columnsOf(db.settings(), QStringLiteral("Archives")), columns);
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
