// quillmere-db init: schema and Admin in one transaction, refusals that touch nothing.

#include "data/Schema.h"
#include "setup/ToolRunner.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using qmtest::Db;
using namespace setuptest;

namespace {

// Runs the init command on scratch databases and then looks at the tables, the Admin row and the
// files it left. Successful runs must create the whole schema and one Admin whose stored hash fits
// the password, either read from a file or generated. Refused or failed runs must exit with 1 and
// leave the database as they found it, which is checked through presentTables(), adminHash() and
// expectUntouched(). The general tests run on SQLite and PostgreSQL, while those about folders,
// file modes and the write-ahead log run on SQLite alone. Each case takes a fresh database,
// because init works only once on any of them.
class InitTest : public testing::TestWithParam<Db>
{
};

QString adminHash(const qm::ConnectionSettings& settings)
{
    return qmtest::scalar(settings, QStringLiteral("SELECT UserPwd FROM Users WHERE UserNo = ?"),
                          {QStringLiteral("Admin")})
        .toString();
}

// Nothing of the schema is left, and for SQLite no file when there was none.
void expectUntouched(const qmtest::ScratchDatabase& db, bool fileExisted)
{
    // Returns before presentTables() is called, so that no connection is opened to a file that
    // should not exist. On PostgreSQL the database itself is there in any case, so its tables are
    // looked at.
    if (db.db() == Db::SQLite && !fileExisted) {
        EXPECT_FALSE(QFileInfo::exists(db.filePath()));
        return;
    }
    EXPECT_EQ(presentTables(db.settings()), QStringList());
}

TEST_P(InitTest, CreatesSchemaAndAdminFromPasswordFile)
{
    const struct
    {
        const char* name;
        // The exact bytes of the password file, line end included.
        QByteArray content;
        // What init should take from it: the first line without "\n" or "\r\n".
        QString password;
    } cases[] = {
        {"one line", "Abc123xyz\n", QStringLiteral("Abc123xyz")},
        {"Windows line ends, second line ignored", "中文密码Pw9\r\nsecond line\r\n", QStringLiteral("中文密码Pw9")},
        {"no line end, 20 characters", "12345678901234567890", QStringLiteral("12345678901234567890")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        const ToolRun run = initWithPasswordFile(db.settings(), c.content);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(c.password)) << "a password from a file is never shown";

        // Compares the lists as a whole, so a missing, additional or differently placed table
        // fails.
        EXPECT_EQ(presentTables(db.settings()), qm::tableNames());
        const QList<QVariantList> users =
            qmtest::rows(db.settings(), QStringLiteral("SELECT UserNo, UserName, UserPwd FROM Users"));
        // An ASSERT, because users[0] below needs a row.
        ASSERT_EQ(users.size(), 1);
        EXPECT_EQ(users[0][0].toString(), QStringLiteral("Admin"));
        EXPECT_EQ(users[0][1].toString(), QStringLiteral("系统管理员"));
        const QString hash = users[0][2].toString();
        // Argon2id with libsodium's interactive limits: 64 MiB, 2 passes.
        EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$"))) << hash.toStdString();
        EXPECT_TRUE(argon2Verifies(hash, c.password));
        // The counter-check: a verifier that accepted everything would pass the line above.
        EXPECT_FALSE(argon2Verifies(hash, c.password + QLatin1Char('x')));
    }
}

TEST_P(InitTest, GeneratesPasswordAndShowsItOnce)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    // Without --password-file init makes up a password, and its output is the only place to learn
    // it.
    const ToolRun run = runTool({QStringLiteral("init")}, db.settings());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The group takes letters and digits only, so it ends at the first other character after the
    // password.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("管理员 Admin 的初始密码：([A-Za-z0-9]+)")).match(run.out);
    ASSERT_TRUE(m.hasMatch()) << run.out.toStdString();
    const QString password = m.captured(1);
    EXPECT_GE(password.size(), 16);
    // Printed exactly once on standard output, and not at all on standard error.
    EXPECT_EQ(run.out.count(password), 1);
    EXPECT_FALSE(run.err.contains(password));
    // Shows that the printed password is the one stored, and not just some text of the right form.
    EXPECT_TRUE(argon2Verifies(adminHash(db.settings()), password));
}

TEST_P(InitTest, RefusesUnusablePasswordAndCreatesNothing)
{
    // The limit is 20 characters, not bytes: 20 digits are accepted in the test above, while 21
    // Chinese characters are refused like 21 digits. The last three cases are not valid UTF-8. In
    // "Pw9-\xE5\xAF\n", for example, \xE5 opens a sequence of three bytes, but the line ends after
    // two.
    const struct
    {
        const char* name;
        std::optional<QByteArray> content; // no file at all when absent
        const char* says = "";
    } cases[] = {
        {"empty file", QByteArray()},
        {"empty first line", QByteArray("\nsecond\n")},
        {"21 characters", QByteArray("123456789012345678901\n")},
        {"21 Chinese characters", QByteArray("一二三四五六七八九十一二三四五六七八九十一")},
        {"missing file", std::nullopt},
        {"saved in GBK", QByteArray("\xC3\xDC\xC2\xEB-Pw9\n"), "UTF-8"},
        {"Latin-1 letter", QByteArray("Caf\xE9-Pw9\n"), "UTF-8"},
        {"cut inside a character", QByteArray("Pw9-\xE5\xAF\n"), "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        // A case without content can't go through the helper, which writes a file. It names a path
        // that doesn't exist instead.
        const ToolRun run = c.content ? initWithPasswordFile(db.settings(), *c.content)
                                      : runTool({QStringLiteral("init"), QStringLiteral("--password-file"),
                                                 QDir::temp().filePath(QStringLiteral("qm-no-such-file.txt"))},
                                                db.settings());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.says))) << run.err.toStdString();
        // The database was never touched, so on SQLite not even an empty file may appear.
        expectUntouched(db, false);
    }
}

TEST_P(InitTest, RefusesPreparedDatabaseAndChangesNothing)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    ASSERT_EQ(initWithPasswordFile(db.settings(), "First-1\n").exitCode, 0);
    // Argon2 hashes carry a random salt, so even setting the same password again would change this
    // text.
    const QString hash = adminHash(db.settings());
    // A row of the user's own, to show that the refused runs leave data outside Users alone too.
    qmtest::execute(db.settings(), QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"),
                    {QStringLiteral("1"), QStringLiteral("计算机系"), QStringLiteral("0")});

    const ToolRun fromFile = initWithPasswordFile(db.settings(), "Second-2\n");
    // Both ways of getting a password are tried, since each must be refused on a prepared
    // database.
    const ToolRun generated = runTool({QStringLiteral("init")}, db.settings());
    for (const ToolRun& run : {fromFile, generated}) {
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("已包含数据表"))) << run.err.toStdString();
        // A refused init must not announce a password that was never stored.
        EXPECT_FALSE(run.out.contains(QStringLiteral("初始密码")));
    }
    EXPECT_EQ(adminHash(db.settings()), hash);
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT ClassName FROM Classes")).toString(),
              QStringLiteral("计算机系"));
}

TEST_P(InitTest, RefusesDatabaseHoldingAnyOfTheTables)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    // The database has to exist before a table can be put into it.
    db.touch();
    // One table with a name from the schema is enough for a refusal, even if its columns are quite
    // different.
    qmtest::execute(db.settings(), QStringLiteral("CREATE TABLE Archives (Note TEXT)"));
    const ToolRun run = initWithPasswordFile(db.settings(), "Pass-word1\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    // The list must hold Archives and nothing else, so init added no table beside it.
    EXPECT_EQ(presentTables(db.settings()), QStringList{QStringLiteral("Archives")});
}

TEST_P(InitTest, FailureHalfwayLeavesNoTables)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    db.touch();
    // A table under the name of one of the schema's last indexes: creating that index fails
    // after all nine tables have been created in the transaction.
    qmtest::execute(db.settings(), QStringLiteral("CREATE TABLE ux_archives_arcno (Note TEXT)"));
    const ToolRun run = initWithPasswordFile(db.settings(), "Pass-word1\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.isEmpty());
    // True because touch() had created the database. The list must be empty although
    // ux_archives_arcno exists, so presentTables() reports only names that belong to the schema.
    expectUntouched(db, true);
    // The table that stood in the way belongs to somebody else and must survive the rollback.
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM ux_archives_arcno")).toInt(), 0);
}

// The tool's output is its own: no notice of the server on standard error.
TEST_P(InitTest, ASuccessfulInitWritesNothingOnStandardError)
{
    const struct
    {
        const char* what;
        const char* before; // run on the database first; empty: nothing
    } cases[] = {
        {"fresh database", ""},
        {"citext already in the database", "CREATE EXTENSION citext"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Extensions exist only on PostgreSQL, so other databases skip this case.
        if (*c.before != '\0' && GetParam() != Db::PostgreSQL)
            continue;
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        if (*c.before != '\0')
            qmtest::execute(db.settings(), QString::fromLatin1(c.before));
        const ToolRun run = initWithPasswordFile(db.settings(), "Pass-word1\n");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        // Compares with the empty string instead of searching for a certain message, so any output
        // at all fails.
        EXPECT_EQ(run.err, QString());
        EXPECT_EQ(presentTables(db.settings()), qm::tableNames());
    }
}

INSTANTIATE_TEST_SUITE_P(, InitTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

// Has just one parameter value, but stays parameterised so that it makes its databases like the
// other suites.
class InitSqliteTest : public testing::TestWithParam<Db>
{
};

TEST_P(InitSqliteTest, CreatesFileAndFoldersAndRemovesThemOnFailure)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    // For SQLite the data source is a folder. The database file lies inside it, at the path
    // sqliteFilePath() gives.
    const QString base = db.settings().dataSource;

    qm::ConnectionSettings nested = db.settings();
    // Two levels that don't exist yet, so init has to create parent folders as well.
    nested.dataSource = base + QStringLiteral("/college/records");
    const ToolRun made = initWithPasswordFile(nested, "Pass-word1\n");
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QString file = qm::sqliteFilePath(nested);
    ASSERT_TRUE(QFileInfo(file).isFile());
    QProcess sqlite;
    // Reads the file with SQLite's own shell, independently of the tool and of Qt. The integrity
    // check prints "ok" for a sound file, and the name of the Admin follows on the next line.
    sqlite.start(QStringLiteral("/usr/bin/sqlite3"),
                 {file, QStringLiteral("PRAGMA integrity_check; SELECT UserName FROM Users;")});
    ASSERT_TRUE(sqlite.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()), QStringLiteral("ok\n系统管理员\n"));

    // A folder where SQLite's write-ahead log must go makes opening the new file fail.
    qm::ConnectionSettings blocked = db.settings();
    blocked.dataSource = base + QStringLiteral("/blocked");
    // mkpath() creates the data folder on the way, so only the "-wal" entry stands in the way and
    // not a missing folder.
    ASSERT_TRUE(QDir().mkpath(qm::sqliteFilePath(blocked) + QStringLiteral("-wal")));
    const ToolRun failed = initWithPasswordFile(blocked, "Pass-word1\n");
    ASSERT_TRUE(failed.finished);
    EXPECT_EQ(failed.exitCode, 1);
    // The file that the failed run had begun must be gone, or a later run would find a half-made
    // database.
    EXPECT_FALSE(QFileInfo::exists(qm::sqliteFilePath(blocked)));
}

// Whatever the umask, the records and the log are for the user alone.
TEST_P(InitSqliteTest, CreatesTheDatabaseAndTheLogForTheUserAlone)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    // With this umask, folders created in the ordinary way would get 0755 and files 0644. The
    // stricter modes below can therefore come only from the tool itself.
    const qmtest::ScopedUmask umask(022);
    const QString base = db.settings().dataSource;
    qm::ConnectionSettings nested = db.settings();
    nested.dataSource = base + QStringLiteral("/college/records");
    // Two new folder levels again, this time for the log.
    const QString log = base + QStringLiteral("/logs/setup/quillmere-db.log");

    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("password.txt"));
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Pass-word1\n");
    file.close();
    // Called directly, with the password file written by hand above, because this run also has to
    // set the QUILLMERE_LOG variable.
    const ToolRun run = runTool({QStringLiteral("init"), QStringLiteral("--password-file"), passwordFile}, nested, {},
                                {{QStringLiteral("QUILLMERE_LOG"), log}});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Every folder made on the way is checked, not just the innermost one.
    for (const QString& folder : {base + "/college", base + "/college/records", base + "/logs", base + "/logs/setup"})
        EXPECT_EQ(qmtest::octalMode(folder), QStringLiteral("0700")) << folder.toStdString();
    for (const QString& f : {qm::sqliteFilePath(nested), log})
        EXPECT_EQ(qmtest::octalMode(f), QStringLiteral("0600")) << f.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, InitSqliteTest, testing::Values(Db::SQLite), qmtest::dbName);

} // namespace
