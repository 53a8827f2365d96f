// Start-up: the session connection and the single running instance.
#include "app/Startup.h"
#include "data/Connection.h"
#include "data/Log.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "support/WindowTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <clocale>

#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>

using qmtest::Db;
using qmtest::ScopedEnv;

namespace {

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

class StartupTest : public qmtest::PreparedDatabaseTest
{
protected:
    void TearDown() override
    {
        qm::session::Conn().close();
        PreparedDatabaseTest::TearDown();
    }
};

TEST_P(StartupTest, OpensThePreparedDatabase)
{
    const auto env = pointAt(settings());
    EXPECT_EQ(qm::app::openSessionConnection(), QString());
    EXPECT_TRUE(qm::session::Conn().isOpen());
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
        EXPECT_FALSE(qm::session::Conn().isOpen());
    }
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
}

TEST_P(StartupTest, ADatabaseWithoutTheTablesFailsToConnect)
{
    qmtest::execute(settings(), QStringLiteral("DROP TABLE students"));
    qmtest::execute(settings(), QStringLiteral("DROP TABLE Family"));
    const auto env = pointAt(settings());
    EXPECT_EQ(qm::app::openSessionConnection(), QStringLiteral("数据库连接失败"));
    EXPECT_FALSE(qm::session::Conn().isOpen());
}

// The start accepts the current schema version only; an older one tells the log that
// the administrator must upgrade; a table beyond the schema does not disturb it.
TEST_P(StartupTest, TheStartChecksTheSchemaVersion)
{
    const auto env = pointAt(settings());
    qmtest::execute(settings(), QStringLiteral("CREATE TABLE SomethingElse (x INTEGER)"));
    EXPECT_EQ(qm::app::openSessionConnection(), QString());
    qm::session::Conn().close();

    const struct
    {
        const char* what;
        const char* statement;
        const char* logged;
    } cases[] = {
        {"newer", "UPDATE SchemaVersion SET Version = 99", "newer than this program"},
        {"version 1", "UPDATE SchemaVersion SET Version = 1", "schema version 1 is older than this program"},
        {"older", "DROP TABLE SchemaVersion", "run `quillmere-db upgrade`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qmtest::execute(settings(), QString::fromLatin1(c.statement));
        EXPECT_EQ(qm::app::openSessionConnection(), QStringLiteral("数据库连接失败"));
        EXPECT_FALSE(qm::session::Conn().isOpen());
        QFile log(qm::log::filePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains(c.logged));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StartupTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

// Root writes whatever the modes say (only a read-only file system or an immutable
// file stops it), so a test running as root acts meanwhile as an ordinary user, for
// whom the modes hold: the folders it names are handed to that user, and the
// effective user and group become theirs until the scope ends.
class AsOrdinaryUser final
{
public:
    explicit AsOrdinaryUser(const QStringList& folders)
    {
        if (::geteuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        for (const QString& folder : folders) {
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QStringList all{folder};
            while (it.hasNext())
                all.append(it.next());
            for (const QString& path : all)
                EXPECT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0) << path.toStdString();
        }
        EXPECT_TRUE(::setegid(gid) == 0 && ::seteuid(uid) == 0) << "cannot act as the user nobody";
        for (const QString& folder : folders)
            EXPECT_EQ(::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS), 0)
                << "the user nobody cannot reach " << folder.toStdString()
                << " (a folder above it is closed to that user; TMPDIR=/tmp helps)";
    }
    ~AsOrdinaryUser()
    {
        if (::geteuid() != ::getuid()) {
            EXPECT_EQ(::seteuid(::getuid()), 0);
        }
        if (::getegid() != ::getgid()) {
            EXPECT_EQ(::setegid(::getgid()), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
};

class ReadOnlyStartTest : public testing::TestWithParam<Db>
{
protected:
    void TearDown() override { qm::session::Conn().close(); }
};

// SQLite would open a database it cannot write read-only and fail at the first save;
// the start ends at once instead, with the log saying why, and nothing is made beside it.
TEST_P(ReadOnlyStartTest, AReadOnlyDatabaseFailsToConnectAndTheLogSaysWhy)
{
    const QFileDevice::Permissions readOnlyFile = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
    const QFileDevice::Permissions readOnlyFolder = readOnlyFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup;
    const struct
    {
        const char* what;
        bool fileWritable;
        bool folderWritable;
        const char* logSays; // empty: the start succeeds
    } cases[] = {
        {"writable", true, true, ""},
        {"read-only file", false, true, "database file is read-only for this user: "},
        {"read-only folder", true, false, "database folder is read-only for this user: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qmtest::PreparedDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        db.conn().close();
        const QString file = db.filePath();
        const QString folder = QFileInfo(file).absolutePath();
        QTemporaryDir logs;
        ASSERT_TRUE(logs.isValid());
        const QString logFile = logs.filePath(QStringLiteral("quillmere.log"));
        const ScopedEnv log("QUILLMERE_LOG", QFile::encodeName(logFile));
        const auto env = pointAt(db.settings());
        QString failure;
        {
            const AsOrdinaryUser user({folder, logs.path()});
            if (!c.fileWritable) {
                ASSERT_TRUE(QFile::setPermissions(file, readOnlyFile));
            }
            if (!c.folderWritable) {
                ASSERT_TRUE(QFile::setPermissions(folder, readOnlyFolder));
            }
            failure = qm::app::openSessionConnection();
            qm::session::Conn().close();
            QFile::setPermissions(folder, readOnlyFolder | QFileDevice::WriteOwner);
        }
        QFile text(logFile);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(text.readAll());
        if (*c.logSays == '\0') {
            EXPECT_EQ(failure, QString()) << logged.toStdString();
            continue;
        }
        EXPECT_EQ(failure, QStringLiteral("数据库连接失败"));
        EXPECT_TRUE(logged.contains(QString::fromLatin1(c.logSays))) << logged.toStdString();
        EXPECT_TRUE(logged.contains(QStringLiteral("the program cannot work on a read-only database")));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(file).fileName()})
            << "nothing made beside it";
    }
}

INSTANTIATE_TEST_SUITE_P(, ReadOnlyStartTest, testing::Values(Db::SQLite), qmtest::dbName);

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

// The locale environment is the user's, whatever it names: on a system with only
// C.UTF-8 a forced zh_CN.UTF-8 would drop the C library to plain ASCII (and window
// titles read through it to mojibake). Qt's own texts and dates are Chinese all the same.
TEST(Look, QtsOwnDialogsSpeakChineseAndTheLocaleEnvironmentStaysTheUsers)
{
    const struct
    {
        std::optional<QByteArray> lcAll, lcTime, lang;
        const char* codeset; // what the C library then uses; empty: not checked
    } cases[] = {
        {std::nullopt, std::nullopt, QByteArray("C.UTF-8"), "UTF-8"},
        {std::nullopt, std::nullopt, QByteArray("C"), ""},
        {QByteArray("C.UTF-8"), std::nullopt, QByteArray("zh_CN.UTF-8"), "UTF-8"},
        {std::nullopt, std::nullopt, QByteArray("zh_TW.UTF-8"), ""},
        {std::nullopt, QByteArray("zh_CN.GB18030"), QByteArray("C"), ""},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    const std::string before = ::setlocale(LC_ALL, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang.value_or("(unset)").toStdString());
        qmtest::ScopedEnv all("LC_ALL", c.lcAll), time("LC_TIME", c.lcTime), lang("LANG", c.lang);
        qm::app::useChineseLocale();
        EXPECT_EQ(qEnvironmentVariableIsSet("LC_ALL"), bool(c.lcAll));
        EXPECT_EQ(qgetenv("LC_ALL"), c.lcAll.value_or(QByteArray()));
        EXPECT_EQ(qgetenv("LC_TIME"), c.lcTime.value_or(QByteArray()));
        EXPECT_EQ(qgetenv("LANG"), c.lang.value_or(QByteArray()));
        EXPECT_EQ(QLocale().language(), QLocale::Chinese);
        if (*c.codeset) {
            ASSERT_NE(::setlocale(LC_ALL, ""), nullptr);
            EXPECT_STREQ(::nl_langinfo(CODESET), c.codeset);
            // A title goes through the C library's encoding to the window system unchanged.
            const QString title = QStringLiteral("身份验证");
            EXPECT_EQ(QString::fromLocal8Bit(title.toLocal8Bit()), title);
            QWidget window;
            window.setWindowTitle(title);
            window.winId();
            ASSERT_NE(window.windowHandle(), nullptr);
            EXPECT_EQ(window.windowHandle()->title(), title);
        }
    }
    ::setlocale(LC_ALL, before.c_str());
    qm::app::applyLook();
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    // The one text of the file list that Qt's own translation leaves in English.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "文件夹");
}
