// quillmere-db status: 0 prepared, 3 not prepared, 2 any other failure.

#include "setup/ToolRunner.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

using qmtest::Db;
using namespace setuptest;

namespace {

class StatusTest : public testing::TestWithParam<Db>
{
};

void expectStatus(const qm::ConnectionSettings& settings, int code, const QString& text)
{
    const ToolRun run = runTool({QStringLiteral("status")}, settings);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, code) << run.out.toStdString() << run.err.toStdString();
    if (!text.isEmpty()) {
        EXPECT_TRUE(run.out.contains(text)) << run.out.toStdString();
    }
    if (code == 2) {
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST_P(StatusTest, FollowsPreparation)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    if (db.db() == Db::SQLite) {
        expectStatus(db.settings(), 3, QStringLiteral("数据库未准备"));
        EXPECT_FALSE(QFileInfo::exists(db.filePath())) << "status never creates a database";
        db.touch();
    }
    expectStatus(db.settings(), 3, QStringLiteral("数据库未准备"));
    ASSERT_EQ(initWithPasswordFile(db.settings(), "Pass-word1\n").exitCode, 0);
    expectStatus(db.settings(), 0, QStringLiteral("已准备"));
}

TEST_P(StatusTest, OtherFailuresGiveTwo)
{
    const struct
    {
        const char* name;
        const char* statement;
    } incomplete[] = {
        {"only Users", "CREATE TABLE Users (UserNo TEXT)"},
        {"only Archives", "CREATE TABLE Archives (Note TEXT)"},
    };
    for (const auto& c : incomplete) {
        SCOPED_TRACE(c.name);
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        db.touch();
        qmtest::execute(db.settings(), QString::fromLatin1(c.statement));
        expectStatus(db.settings(), 2, QString());
    }

    SCOPED_TRACE("cannot be opened");
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    qm::ConnectionSettings settings = db.settings();
    if (db.db() == Db::SQLite) {
        QFile file(db.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else {
        settings.initialCatalog = QStringLiteral("qmt_no_such_database");
    }
    expectStatus(settings, 2, QString());
}

// What a folder holds: every entry with its bytes.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(info.filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        out.insert(info.fileName(), file.readAll());
    }
    return out;
}

// Checks that refuse (status, and demo on a database it will not fill) leave a file
// that is not a prepared database exactly as it was: no journal switch, no files beside it.
class StatusFileTest : public testing::TestWithParam<Db>
{
};

TEST_P(StatusFileTest, ChecksLeaveTheFileAsItWas)
{
    const struct
    {
        const char* name;
        const char* sql; // run by the sqlite3 shell; none: a zero-byte file
        int statusCode;
    } files[] = {
        {"zero-byte file", nullptr, 3},
        {"another program's database", "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x');", 3},
        {"only Users", "CREATE TABLE Users (UserNo TEXT);", 2},
    };
    for (const auto& f : files) {
        for (const char* command : {"status", "demo"}) {
            SCOPED_TRACE(std::string(f.name) + ", " + command);
            qmtest::ScratchDatabase db(GetParam());
            QMTEST_REQUIRE_DB(db);
            db.touch();
            if (f.sql) {
                QProcess sqlite;
                sqlite.start(QStringLiteral("/usr/bin/sqlite3"), {db.filePath(), QString::fromLatin1(f.sql)});
                ASSERT_TRUE(sqlite.waitForFinished());
                ASSERT_EQ(sqlite.exitCode(), 0);
            }
            const auto before = contentsOf(db.settings().dataSource);
            const ToolRun run = runTool({QString::fromLatin1(command)}, db.settings());
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.exitCode, command == std::string("status") ? f.statusCode : 1) << run.err.toStdString();
            EXPECT_EQ(contentsOf(db.settings().dataSource), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, StatusFileTest, testing::Values(Db::SQLite), qmtest::dbName);

INSTANTIATE_TEST_SUITE_P(, StatusTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
