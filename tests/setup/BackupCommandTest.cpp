// quillmere-db backup, restore, copy --to-settings and compact, run as the real program.

#include "setup/ToolRunner.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using qmtest::Db;
using namespace setuptest;

namespace {

TEST(BackupCommandUsage, WrongCommandLinesGiveTwo)
{
    // Each line breaks one rule: a missing file name, one argument too many, an unknown option,
    // --replace given to backup although restore takes it, copy without its target, --to-settings
    // without a path, and an argument to compact, which takes none.
    const QList<QStringList> lines = {
        {QStringLiteral("backup")},
        {QStringLiteral("restore")},
        {QStringLiteral("backup"), QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("restore"), QStringLiteral("a"), QStringLiteral("--bogus")},
        {QStringLiteral("backup"), QStringLiteral("a"), QStringLiteral("--replace")},
        {QStringLiteral("copy")},
        {QStringLiteral("copy"), QStringLiteral("--to-settings")},
        {QStringLiteral("compact"), QStringLiteral("x")},
    };
    for (const QStringList& line : lines) {
        SCOPED_TRACE(line.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = runTool(line, std::nullopt);
        // The exit code means something only once the program has ended.
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("quillmere-db --help"))) << run.err.toStdString();
    }
}

// Writes the settings as an INI file for copy --to-settings and returns its path. The name is
// fixed, so a second call in the same folder overwrites the first file.
QString settingsFile(const QString& folder, const qm::ConnectionSettings& s)
{
    const QString path = QDir(folder).filePath(QStringLiteral("target.ini"));
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QString text = QStringLiteral("[Database]\nProvider=%1\nData Source=%2\nInitial Catalog=%3\nUser ID=%4\n")
                       .arg(s.provider, s.dataSource, s.initialCatalog, s.userId);
    // The key is left out when no password is set, which is not the same as an empty password.
    if (s.password)
        text += QStringLiteral("Password=%1\n").arg(*s.password);
    // No explicit close: the QFile is destroyed on return, which flushes the text before the
    // caller starts the tool.
    f.write(text.toUtf8());
    return path;
}

// A student table as comparable text. The fixed order lets lists from different backends be
// compared, and a photo is represented by its length only, so a change of its bytes at equal
// length would not show.
QStringList students(const qm::ConnectionSettings& s)
{
    return qmtest::joinedRows(s, QStringLiteral("SELECT StuID, ClassID, StuName, Birth, length(Photo) FROM students "
                                                "ORDER BY StuID"));
}

// The way the README moves a college from the embedded file to a server and back.
TEST(BackupCommands, MoveFromTheEmbeddedFileToAServerAndBack)
{
    qmtest::ScratchDatabase sqlite(Db::SQLite);
    qmtest::ScratchDatabase server(Db::PostgreSQL);
    QMTEST_REQUIRE_DB(server);
    qmtest::ScratchDatabase back(Db::SQLite);
    // Only the source is initialised here. The server and the last SQLite file get their tables
    // from copy and restore.
    ASSERT_EQ(initWithPasswordFile(sqlite.settings(), "Pass-word1\n").exitCode, 0);
    ASSERT_EQ(runTool({QStringLiteral("demo"), QStringLiteral("--students"), QStringLiteral("40")}, sqlite.settings())
                  .exitCode,
              0);
    QTemporaryDir dir;

    ToolRun run =
        runTool({QStringLiteral("copy"), QStringLiteral("--to-settings"), settingsFile(dir.path(), server.settings())},
                sqlite.settings());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("已核对"))) << run.out.toStdString();
    EXPECT_EQ(students(server.settings()), students(sqlite.settings()));
    // Two empty lists would be equal as well, so the number of students is checked too.
    EXPECT_EQ(students(sqlite.settings()).size(), 40);

    // The server now holds records: a second copy is refused unless told to replace them.
    run =
        runTool({QStringLiteral("copy"), QStringLiteral("--to-settings"), settingsFile(dir.path(), server.settings())},
                sqlite.settings());
    // Exit code 1 is a refused or failed command, unlike 2 for a wrong command line; the message
    // has to name the option that lets the copy go ahead.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--replace"))) << run.err.toStdString();

    // The backup is taken from the server and restored into SQLite, and the result is compared
    // with the first SQLite file, so a loss on either leg would show.
    const QString file = dir.filePath(QStringLiteral("server.qmbak"));
    run = runTool({QStringLiteral("backup"), file}, server.settings());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = runTool({QStringLiteral("restore"), file}, back.settings());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("已核对"))) << run.out.toStdString();
    // The restored file holds the college's records, so only its owner may read or write it.
    EXPECT_EQ(qmtest::octalMode(back.filePath()), QStringLiteral("0600"));
    EXPECT_EQ(students(back.settings()), students(sqlite.settings()));
    EXPECT_EQ(runTool({QStringLiteral("status")}, back.settings()).exitCode, 0);

    // The target now holds the records of the first restore, so --replace is needed. The rows are
    // compared once more after compact, which covers both commands.
    run = runTool({QStringLiteral("restore"), file, QStringLiteral("--replace")}, back.settings());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = runTool({QStringLiteral("compact")}, back.settings());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(students(back.settings()), students(sqlite.settings()));
}

// Carries only the backend as parameter; each test makes the scratch databases it needs.
class BackupCommandTest : public testing::TestWithParam<Db>
{
};

// A file that is not a backup: refused with a Chinese message and exit 1, and a new
// SQLite file is not left behind.
TEST_P(BackupCommandTest, RestoreRefusesAnotherFileAndLeavesNothing)
{
    // Deliberately not initialised, so that anything found afterwards was made by the refused
    // restore.
    qmtest::ScratchDatabase target(GetParam());
    QMTEST_REQUIRE_DB(target);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.qmbak"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a backup\n");
    // Closed before the tool starts, so that the text is on disk and not in the buffer.
    f.close();
    const ToolRun run = runTool({QStringLiteral("restore"), file}, target.settings());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("不是 Quillmere 备份文件"))) << run.err.toStdString();
    // With SQLite the database is the file itself, which must not exist. On the server the scratch
    // database is there anyway, so the check is that it has no tables.
    if (GetParam() == Db::SQLite)
        EXPECT_FALSE(QFileInfo::exists(target.filePath()));
    else
        EXPECT_EQ(presentTables(target.settings()), QStringList());
}

// A folder the user may not write: the backup fails with a message, and nothing is
// left there. Root writes whatever the modes say, so the tool runs as nobody.
TEST_P(BackupCommandTest, ABackupIntoAReadOnlyFolderFailsAndLeavesNothing)
{
    qmtest::ScratchDatabase db(GetParam());
    QMTEST_REQUIRE_DB(db);
    ASSERT_EQ(initWithPasswordFile(db.settings(), "Pass-word1\n").exitCode, 0);
    const bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    // As root the tool runs under nobody's ids, or 65534 if there is no such account; otherwise it
    // keeps the ids of the test.
    const uid_t uid = root ? (nobody ? nobody->pw_uid : 65534) : ::geteuid();
    const gid_t gid = root ? (nobody ? nobody->pw_gid : 65534) : ::getegid();
    QTemporaryDir logs;
    QTemporaryDir out;
    // QTemporaryDir gives access to its owner alone. With 0755 another user can enter and list the
    // folder but not write to it, so the failure comes from writing.
    ASSERT_EQ(::chmod(QFile::encodeName(out.path()).constData(), 0755), 0);
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(logs.path()).constData(), uid, gid), 0);
        // The SQLite source is handed to nobody with its folder, as SQLite may need to create
        // files beside the database. The output folder is then the only obstacle.
        if (GetParam() == Db::SQLite) {
            const QString folder = db.settings().dataSource;
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, gid), 0);
            ASSERT_EQ(::chown(QFile::encodeName(db.filePath()).constData(), uid, gid), 0);
        }
    } else {
        // Without root the tool runs as the folder's owner, so the write permission has to be
        // taken from the owner too. It is given back at the end, so that the folder can be
        // removed.
        ASSERT_EQ(::chmod(QFile::encodeName(out.path()).constData(), 0555), 0);
    }
    // HOME and the log go to a folder the tool's user can write to, apart from the output folder
    // that must stay empty.
    const ToolRun run =
        runToolAs(uid, gid, {QStringLiteral("backup"), QDir(out.path()).filePath("b.qmbak")}, db.settings(),
                  {{QStringLiteral("HOME"), logs.path()},
                   {QStringLiteral("QUILLMERE_LOG"), logs.filePath(QStringLiteral("q.log"))}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("quillmere-db："))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("备份失败"))) << run.err.toStdString();
    // Hidden entries are listed too, so that a partial file under a dotted name would be found.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    ::chmod(QFile::encodeName(out.path()).constData(), 0700);
}

// kill -9 in the middle of a restore: the transaction never commits, the target
// keeps what it held. The restore is caught while it writes (the SQLite log grows,
// the server shows its transaction), then killed.
TEST_P(BackupCommandTest, ARestoreKilledHalfWayLeavesTheTargetAsItWas)
{
    qmtest::ScratchDatabase source(GetParam());
    QMTEST_REQUIRE_DB(source);
    ASSERT_EQ(initWithPasswordFile(source.settings(), "Pass-word1\n").exitCode, 0);
    // A document of 96 MiB makes the restore last long enough to be caught while it writes.
    qmtest::execute(source.settings(),
                    QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName, Doc) "
                                   "VALUES ('a', 'c', 'A', '大文档', ?)"),
                    {QByteArray(qsizetype(96) * 1024 * 1024, 'z')});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    ASSERT_EQ(runTool({QStringLiteral("backup"), file}, source.settings()).exitCode, 0);

    qmtest::ScratchDatabase target(GetParam());
    // The password differs from the source's, so a restore that went through would change the
    // Users rows compared at the end.
    ASSERT_EQ(initWithPasswordFile(target.settings(), "Other-pass1\n").exitCode, 0);
    qmtest::execute(target.settings(),
                    QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('old', '旧班', '0')"));
    const QStringList before =
        qmtest::joinedRows(target.settings(), QStringLiteral("SELECT UserNo, UserPwd FROM Users"));

    // Started directly, because the test has to act while the tool is running, and runTool hands
    // back a finished run. The target's settings go in through the environment.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMERE_PROVIDER"), target.settings().provider);
    env.insert(QStringLiteral("QUILLMERE_DATA_SOURCE"), target.settings().dataSource);
    env.insert(QStringLiteral("QUILLMERE_INITIAL_CATALOG"), target.settings().initialCatalog);
    env.insert(QStringLiteral("QUILLMERE_USER_ID"), target.settings().userId);
    if (target.settings().password)
        env.insert(QStringLiteral("QUILLMERE_PASSWORD"), *target.settings().password);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(QM_DB_TOOL), {QStringLiteral("restore"), file, QStringLiteral("--replace")});
    ASSERT_TRUE(tool.waitForStarted());
    // True once the restore is seen writing. For SQLite the log must have passed 8 MiB, a small
    // part of the 96 MiB document; a log that does not exist yet counts as size 0.
    const auto writing = [&] {
        if (GetParam() == Db::SQLite)
            return QFileInfo(target.filePath() + QStringLiteral("-wal")).size() > qint64(8) * 1024 * 1024;
        // Looks for another session on this database that has a transaction open and lo_put in its
        // query. The asking session is left out, as its own query contains that text and would
        // always match.
        return qmtest::scalar(target.settings(),
                              QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                             "AND pid <> pg_backend_pid() AND xact_start IS NOT NULL "
                                             "AND query ILIKE '%lo_put%'"))
                   .toInt() > 0;
    };
    bool caught = false;
    while (!caught && tool.state() == QProcess::Running) {
        caught = writing();
        if (!caught)
            QThread::msleep(5);
    }
    // Without this, a restore that was never interrupted could not be told from one that was.
    ASSERT_TRUE(caught) << "the restore ended before it could be caught writing";
    // The signal can't be handled, so the tool gets no chance to roll back. The database itself
    // has to drop the unfinished work: SQLite ignores log entries without a commit, and the server
    // ends the transaction when the connection breaks.
    tool.kill(); // SIGKILL
    // The process must be gone before the target is read.
    ASSERT_TRUE(tool.waitForFinished());
    // The old class is still there, the big document is not, and the users keep their passwords:
    // neither the clearing nor the filling of the tables took effect.
    EXPECT_EQ(qmtest::joinedRows(target.settings(), QStringLiteral("SELECT ClassID FROM Classes")),
              QStringList{QStringLiteral("old")});
    EXPECT_EQ(qmtest::scalar(target.settings(), QStringLiteral("SELECT COUNT(*) FROM Archives")).toInt(), 0);
    EXPECT_EQ(qmtest::joinedRows(target.settings(), QStringLiteral("SELECT UserNo, UserPwd FROM Users")), before);
}

// With the prefix left empty, the test names begin with BackupCommandTest itself.
INSTANTIATE_TEST_SUITE_P(, BackupCommandTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
