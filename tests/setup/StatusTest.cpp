// quillmere-db status: 0 prepared, 3 not prepared, 2 any other failure.

#include "TestDb.h"
#include "ToolRunner.h"

#include <QFile>
#include <QFileInfo>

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

INSTANTIATE_TEST_SUITE_P(, StatusTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
