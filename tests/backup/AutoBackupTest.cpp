// The automatic copies of the embedded database at a normal close, and the space
// the file gives back after large deletes.

#include "backup/AutoBackup.h"
#include "backup/BackupStore.h"
#include "backup/Compact.h"
#include "data/Connection.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qmtest::Db;

namespace {

class AutoBackupTest : public qmtest::PreparedDatabaseTest
{
};

// Passes the clock into runAutoBackup, so a week goes by without waiting. Day offsets count from 1
// May 2024, and a step says whether a copy is due and how many files are left after it. On
// PostgreSQL the same calls must write nothing.
TEST_P(AutoBackupTest, OneADayKeepingTheLastOnesForTheUserAlone)
{
    QTemporaryDir dir;
    qm::BackupSettings s;
    s.keep = 3;
    // The test does not make this folder itself, so its absence on PostgreSQL and its mode on
    // SQLite both come from runAutoBackup.
    s.folder = dir.filePath(QStringLiteral("copies"));
    const QDateTime first(QDate(2024, 5, 1), QTime(17, 30, 0));
    struct Step
    {
        // The steps share one folder and build on each other, so their order matters. Day 1 at 8
        // is only 15 hours after day 0 at 17 and still gets a copy: the calendar day counts, not
        // 24 hours. Day 3 at 8 writes a fourth copy, yet three files stay.
        int day;
        int hour;
        bool written;
        int kept;
    } steps[] = {{0, 17, true, 1}, {0, 19, false, 1}, {1, 8, true, 2}, {2, 8, true, 3},
                 {3, 8, true, 3},  {3, 23, false, 3}, {5, 8, true, 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.day * 100 + step.hour);
        const QDateTime now(first.date().addDays(step.day), QTime(step.hour, 0));
        const qm::backup::AutoBackupResult r = qm::backup::runAutoBackup(conn(), s, now);
        EXPECT_EQ(!r.written.isEmpty(), GetParam() == Db::SQLite && step.written);
        if (GetParam() == Db::PostgreSQL)
            continue;
        const QStringList files = QDir(s.folder).entryList(QDir::Files);
        EXPECT_EQ(files.size(), step.kept);
        for (const QString& f : files) {
            EXPECT_TRUE(f.startsWith(QStringLiteral("Quillmere-自动备份-"))) << f.toStdString();
            EXPECT_EQ(qmtest::octalMode(QDir(s.folder).filePath(f)), QStringLiteral("0600"));
            // The result is not looked at; an exception thrown here fails the test.
            qm::backup::readBackupInfo(QDir(s.folder).filePath(f)); // each one a sound backup
        }
    }
    if (GetParam() == Db::PostgreSQL) {
        EXPECT_FALSE(QFileInfo::exists(s.folder)) << "no copies of a server's database";
        return;
    }
    EXPECT_EQ(qmtest::octalMode(s.folder), QStringLiteral("0700"));
    // The oldest went first: the days 3 (two), 4 and 6 stayed, not 1 and 2.
    EXPECT_EQ(QDir(s.folder).entryList(QDir::Files).first().mid(15, 8), QStringLiteral("20240503"));

    // Keep=0 turns them off.
    s.keep = 0;
    // Day 9 is 10 May, which has no copy yet, so the empty result is due to keep = 0 and not to a
    // copy made earlier that day.
    EXPECT_TRUE(qm::backup::runAutoBackup(conn(), s, first.addDays(9)).written.isEmpty());
}

TEST_P(AutoBackupTest, TheDefaultFolderIsBesideTheDatabase)
{
    if (GetParam() == Db::PostgreSQL)
        GTEST_SUCCEED() << "only the embedded file has automatic copies";
    else {
        const qm::backup::AutoBackupResult r = qm::backup::runAutoBackup(conn(), {});
        EXPECT_EQ(QFileInfo(r.written).absolutePath(),
                  QFileInfo(database().filePath()).absoluteDir().filePath(QStringLiteral("backups")));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AutoBackupTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

// Deleting a large document leaves the file as large as before; compact and the
// automatic copies' run give the space back.
class SpaceTest : public qmtest::PreparedDatabaseTest
{
};

// The two rounds use the same file, and round 1 relies on the compaction done in round 0.
TEST_P(SpaceTest, TheFileShrinksAfterALargeDelete)
{
    const QString path = database().filePath();
    // Pages may sit in the write-ahead log instead of the main file, so both are added up; a log
    // that does not exist counts as 0.
    const auto size = [&] { return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size(); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        conn().execute(
            QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName, Doc) VALUES (?, 'c', ?, 'x', ?)"),
            {QStringLiteral("a%1").arg(round), QStringLiteral("N%1").arg(round),
             QByteArray(qsizetype(40) * 1024 * 1024, 'd')});
        // Moves the logged pages into the main file and cuts the log to nothing; otherwise the
        // document could be counted twice.
        conn().query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const qint64 full = size();
        ASSERT_GT(full, 40 * 1024 * 1024);
        conn().execute(QStringLiteral("DELETE FROM Archives"));
        conn().query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (round == 0) {
            // A plain file keeps its pages until compacted.
            const qm::backup::CompactResult r = qm::backup::compactDatabase(conn());
            EXPECT_LT(r.bytesAfter, 2 * 1024 * 1024);
        } else {
            // Compacted once, the file gives the pages back in the automatic copies' run.
            QTemporaryDir dir;
            qm::BackupSettings s;
            s.folder = dir.path();
            const qm::backup::AutoBackupResult r = qm::backup::runAutoBackup(conn(), s);
            // About 40 MiB became free, and the bound of 30 MiB leaves room for pages that are not
            // handed back.
            EXPECT_GT(r.reclaimed, 30 * 1024 * 1024);
        }
        EXPECT_LT(size(), 2 * 1024 * 1024);
    }
}

// A value that is no number, a negative one and an unknown key each give the default of 7 and a
// problem text, while Keep=0 is valid and must not be taken for a missing value.
TEST(BackupSettings, ReadFromTheBackupGroup)
{
    const struct
    {
        const char* text;
        int keep;
        const char* folder;
        bool problem;
    } cases[] = {
        {"[Database]\nProvider=SQLite\n", 7, "", false},
        {"[Backup]\nKeep=3\nFolder=/media/usb/copies\n", 3, "/media/usb/copies", false},
        {"[backup]\nkeep = 0\n", 0, "", false},
        {"[Backup]\nKeep=many\n", 7, "", true},
        {"[Backup]\nKeep=-1\n", 7, "", true},
        {"[Backup]\nKept=3\n", 7, "", true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.ini"));
    qmtest::ScopedEnv env("QUILLMERE_CONFIG", QFile::encodeName(path));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closing flushes the buffered text, which loadBackupSettings could otherwise miss.
        f.close();
        const qm::BackupSettings b = qm::loadBackupSettings();
        EXPECT_EQ(b.keep, c.keep);
        EXPECT_EQ(b.folder, QString::fromUtf8(c.folder));
        EXPECT_EQ(!b.problem.isEmpty(), c.problem) << b.problem.toStdString();
        // The [Database] group is read as before beside it.
        EXPECT_TRUE(qm::loadSettings().readable);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SpaceTest, testing::Values(Db::SQLite), qmtest::dbName);

} // namespace
