// quillmere-db status: 0 prepared, 3 not prepared, 2 any other failure.

#include "setup/ToolRunner.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using qmtest::Db;
using namespace setuptest;

namespace {

// Checks what the status command reports, and that asking changes nothing. Its exit code tells a
// prepared database (0) from one without the tool's tables (3) and from anything else, such as
// some of the tables only, an unreadable file or a read-only database (2). One group of tests
// follows a database through preparation on SQLite and PostgreSQL, with expectStatus() running the
// command and judging the answer. The other group, for SQLite files, takes the folder's contents
// before and after a run with contentsOf() and requires them to be equal. Demo is held to the same
// rule there when it refuses a file.
class StatusTest : public testing::TestWithParam<Db>
{
};

void expectStatus(const qm::ConnectionSettings& settings, int code, const QString& text)
{
    const ToolRun run = runTool({QStringLiteral("status")}, settings);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, code) << run.out.toStdString() << run.err.toStdString();
    // An empty text means that the caller checks the exit code only.
    if (!text.isEmpty()) {
        EXPECT_TRUE(run.out.contains(text)) << run.out.toStdString();
    }
    // Code 2 covers several causes, so the reason has to be given on standard error.
    if (code == 2) {
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST_P(StatusTest, FollowsPreparation)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    // SQLite has one more stage, in which the file itself does not exist. It must give the same
    // answer as an existing database without tables.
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
    // Some tables of the schema without the rest are a damaged state, not an unprepared one, so
    // the answer is 2 and not 3.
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
        // These bytes lack the header a SQLite file begins with, so the file exists but can't be
        // read as a database.
        file.write(QByteArray(4096, 'x'));
    } else {
        // The server is reachable, but it has no database of this name.
        settings.initialCatalog = QStringLiteral("qmt_no_such_database");
    }
    expectStatus(settings, 2, QString());
}

// What a folder holds: every entry with its bytes.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    // A QMap is ordered by file name, so two results can be compared whatever order the folder
    // lists its files in.
    QMap<QString, QByteArray> out;
    // Hidden files are included, folders are not.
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
        // Each command gets a fresh database, so that a change made by one can't be put down to
        // the other.
        for (const char* command : {"status", "demo"}) {
            SCOPED_TRACE(std::string(f.name) + ", " + command);
            qmtest::ScratchDatabase db(GetParam());
            QMTEST_REQUIRE_DB(db);
            db.touch();
            if (f.sql) {
                QProcess sqlite;
                // The shell fills the file, so none of the tool's own code has touched it before
                // the check.
                sqlite.start(QStringLiteral("/usr/bin/sqlite3"), {db.filePath(), QString::fromLatin1(f.sql)});
                ASSERT_TRUE(sqlite.waitForFinished());
                ASSERT_EQ(sqlite.exitCode(), 0);
            }
            // Takes in the whole folder, so a journal or "-wal" file left beside the database
            // would show as well.
            const auto before = contentsOf(db.settings().dataSource);
            const ToolRun run = runTool({QString::fromLatin1(command)}, db.settings());
            ASSERT_TRUE(run.finished);
            // Only status tells the states apart, demo refuses them all with 1. The std::string
            // makes this a comparison of text, where two char pointers would compare addresses.
            EXPECT_EQ(run.exitCode, command == std::string("status") ? f.statusCode : 1) << run.err.toStdString();
            EXPECT_EQ(contentsOf(db.settings().dataSource), before);
        }
    }
}

// A prepared database is checked without a file made beside it, and one the program
// would refuse at its start because it cannot write it is not called prepared. Root
// writes whatever the modes say, so a test running as root runs the tool as the
// user nobody, to whom the folder is handed.
TEST_P(StatusFileTest, APreparedDatabaseIsLeftAsItWasAndAReadOnlyOneIsRefused)
{
    const bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    // Without root the tool runs as the current user. With root it runs as nobody, or as 65534 if
    // the system has no such entry.
    const uid_t uid = root ? (nobody ? nobody->pw_uid : 65534) : ::geteuid();
    const gid_t gid = root ? (nobody ? nobody->pw_gid : 65534) : ::getegid();
    const struct
    {
        const char* what;
        mode_t fileMode;
        mode_t folderMode;
        int code;
        const char* says;
    } cases[] = {
        {"writable", 0600, 0700, 0, "已准备"},
        {"read-only file", 0400, 0700, 2, "数据库只读"},
        {"read-only folder", 0600, 0500, 2, "数据库只读"},
    };
    // The tool's log goes elsewhere, to a folder its user may write.
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(logs.path()).constData(), uid, gid), 0);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        // Has to come before the modes are tightened, since init must write.
        ASSERT_EQ(initWithPasswordFile(db.settings(), "Pass-word1\n").exitCode, 0);
        const QString folder = db.settings().dataSource;
        const QByteArray file = QFile::encodeName(db.filePath());
        // The database file must be alone in its folder, so that any file beside it later was made
        // by the status run.
        ASSERT_EQ(contentsOf(folder).keys(), QStringList{QFileInfo(db.filePath()).fileName()});
        // Init ran as root, so file and folder belong to root. They must change owner, or the
        // other user could not get into a folder of mode 0700 at all.
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, gid), 0);
            ASSERT_EQ(::chown(file.constData(), uid, gid), 0);
        }
        ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
        // Mode 0500 still allows reading, but no new file can be made in the folder, and SQLite
        // needs to put its journal beside the database.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        const auto before = contentsOf(folder);
        // HOME and the log point to the separate folder, so that the tool's own writing neither
        // fails on the read-only folder nor shows up in the comparison.
        const ToolRun run = runToolAs(uid, gid, {QStringLiteral("status")}, db.settings(),
                                      {{QStringLiteral("HOME"), logs.path()},
                                       {QStringLiteral("QUILLMERE_LOG"), logs.filePath(QStringLiteral("q.log"))}});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.code) << run.out.toStdString() << run.err.toStdString();
        // Searches both streams, as the answer may stand on either of them.
        EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(c.says)))
            << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(contentsOf(folder), before);
        // Gives write permission back, without which a user other than root could not delete the
        // files when the scratch database is cleaned up.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, StatusFileTest, testing::Values(Db::SQLite), qmtest::dbName);

INSTANTIATE_TEST_SUITE_P(, StatusTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
