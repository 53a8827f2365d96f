// Start-up: the session connection and the single running instance.
#include "Startup.h"
#include "Connection.h"
#include "Const.h"
#include "WindowTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

using qmtest::Db;
using qmtest::ScopedEnv;

namespace {

class StartupTest : public qmtest::PreparedDatabaseTest
{
protected:
    // Points the settings at `s` through the environment, as an administrator would.
    std::vector<std::unique_ptr<ScopedEnv>> pointAt(const qm::ConnectionSettings& s)
    {
        std::vector<std::unique_ptr<ScopedEnv>> env;
        env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_PROVIDER", s.provider.toUtf8()));
        env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_DATA_SOURCE", s.dataSource.toUtf8()));
        env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_INITIAL_CATALOG", s.initialCatalog.toUtf8()));
        env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_USER_ID", s.userId.toUtf8()));
        if (s.password)
            env.push_back(std::make_unique<ScopedEnv>("QUILLMERE_PASSWORD", s.password->toUtf8()));
        return env;
    }
    void TearDown() override
    {
        Const::Conn().close();
        PreparedDatabaseTest::TearDown();
    }
};

TEST_P(StartupTest, OpensThePreparedDatabase)
{
    const auto env = pointAt(settings());
    EXPECT_EQ(qm::app::openSessionConnection(), QString());
    EXPECT_TRUE(Const::Conn().isOpen());
}

TEST_P(StartupTest, FailuresSayTheConnectionFailedAndCreateNothing)
{
    QTemporaryDir empty;
    qm::ConnectionSettings missing = settings();
    if (GetParam() == Db::SQLite)
        missing.dataSource = empty.path();
    else
        missing.initialCatalog = QStringLiteral("qm_no_such_database");
    qm::ConnectionSettings unknown = settings();
    unknown.provider = QStringLiteral("SQLOLEDB.1");
    qm::ConnectionSettings refused = settings();
    refused.dataSource = QStringLiteral("127.0.0.1:1");
    refused.provider = QStringLiteral("PostgreSQL");
    for (const auto& s : {missing, unknown, refused}) {
        SCOPED_TRACE(qm::redactedConnectionString(s).toStdString());
        const auto env = pointAt(s);
        EXPECT_EQ(qm::app::openSessionConnection(), QStringLiteral("数据库连接失败"));
        EXPECT_FALSE(Const::Conn().isOpen());
    }
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
}

TEST_P(StartupTest, ADatabaseWithoutTheTablesFailsToConnect)
{
    qmtest::execute(settings(), QStringLiteral("DROP TABLE students"));
    qmtest::execute(settings(), QStringLiteral("DROP TABLE Family"));
    const auto env = pointAt(settings());
    EXPECT_EQ(qm::app::openSessionConnection(), QStringLiteral("数据库连接失败"));
    EXPECT_FALSE(Const::Conn().isOpen());
}

INSTANTIATE_TEST_SUITE_P(Backends, StartupTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

TEST(SingleInstance, TheSecondCopyIsRefusedUntilTheFirstEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quillmere.lock");
    qm::app::SingleInstance first(path);
    qm::app::SingleInstance second(path);
    EXPECT_TRUE(first.acquire());
    EXPECT_FALSE(second.acquire());
    first.release();
    EXPECT_TRUE(second.acquire());
}

TEST(SingleInstance, TheLockOfACrashedRunIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quillmere.lock");
    // A lock file left by a process that no longer exists.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("999999\nquillmere\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    qm::app::SingleInstance instance(path);
    EXPECT_TRUE(instance.acquire());
}

} // namespace

TEST(Look, QtsOwnDialogsSpeakChineseWhateverTheSystemLocale)
{
    const struct
    {
        std::optional<QByteArray> lcAll, lcTime, lang;
        QByteArray expectedLcAll; // empty: left unset
    } cases[] = {
        {std::nullopt, std::nullopt, QByteArray("C"), "zh_CN.UTF-8"},
        {QByteArray("en_US.UTF-8"), std::nullopt, QByteArray("zh_CN.UTF-8"), "zh_CN.UTF-8"},
        {std::nullopt, std::nullopt, QByteArray("zh_TW.UTF-8"), ""},
        {std::nullopt, QByteArray("zh_CN.GB18030"), QByteArray("C"), ""},
        {std::nullopt, std::nullopt, std::nullopt, "zh_CN.UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang.value_or("(unset)").toStdString());
        qmtest::ScopedEnv all("LC_ALL", c.lcAll), time("LC_TIME", c.lcTime), lang("LANG", c.lang);
        qm::app::preferChineseSystemLocale();
        EXPECT_EQ(qgetenv("LC_ALL"), c.lcAll && c.expectedLcAll.isEmpty() ? *c.lcAll : c.expectedLcAll);
    }
    qm::app::applyLook();
    // The one text of the file list that Qt's own translation leaves in English.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "文件夹");
}
