// 系统 → 数据备份… and 数据恢复…: the dialogs, the rights, the question, the cancel.

#include "backup/BackupStore.h"
#include "backup/BackupWindows.h"
#include "domain/Session.h"
#include "support/College.h"
#include "support/Seams.h"
#include "support/WindowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qmtest::Db;

namespace {

// Runs the backup, restore and closing-copy entry points with scripted file dialogs and progress,
// then checks the files written, the messages shown and the rows in the database. The scripted
// objects are locals that live for the whole test, and a file choice or an answer is queued before
// the call that uses it. Who is acting comes from the global qm::session::CurUserNo, so a test
// that depends on the user's rights sets it first. The suite runs on SQLite and on PostgreSQL, and
// the closing copy is expected to behave differently on the two.
class BackupWindowTest : public qmtest::CollegeSessionTest
{
};

TEST_P(BackupWindowTest, EveryUserBacksUpThroughASaveDialogWithADatedName)
{
    qm::session::CurUserNo = QStringLiteral("u7"); // not the administrator
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.qmbak"));
    qmtest::ScriptedFileDialogs dialogs;
    qmtest::ScriptedProgress progress;
    dialogs.chooseNext(file);
    qm::backup::ui::runBackupDialog(nullptr);
    // Stops the test on any other count, because first() below needs a list that is not empty.
    ASSERT_EQ(dialogs.requests().size(), 1);
    const qm::ui::FileDialogRequest& r = dialogs.requests().first();
    EXPECT_EQ(r.mode, qm::ui::FileDialogMode::Save);
    EXPECT_TRUE(QFileInfo(r.fileName).fileName().startsWith(QStringLiteral("Quillmere-备份-")))
        << r.fileName.toStdString();
    EXPECT_TRUE(r.fileName.endsWith(QStringLiteral(".qmbak")));
    EXPECT_EQ(r.defaultExt, QStringLiteral("qmbak"));
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("已备份到"))) << messages().last().toStdString();
    // Reads the file at the path the dialog returned, which differs from the dated name it
    // suggested, so this also shows that the user's choice wins.
    EXPECT_EQ(qm::backup::readBackupInfo(file).tables.at(1).rows, 5); // the small college's students
    EXPECT_FALSE(progress.begun().isEmpty());
}

TEST_P(BackupWindowTest, ACancelledBackupLeavesNoFile)
{
    QTemporaryDir dir;
    qmtest::ScriptedFileDialogs dialogs;
    qmtest::ScriptedProgress progress;
    progress.cancelAt(0);
    dialogs.chooseNext(dir.filePath(QStringLiteral("x.qmbak")));
    qm::session::CurUserNo = QStringLiteral("Admin");
    // Enough rows for the work to ask its progress more than once.
    qmtest::College college(settings());
    // Adds m0 to m299, all in class c1.
    for (int i = 0; i < 300; ++i)
        college.student(QStringLiteral("m%1").arg(i), QStringLiteral("c1"), QStringLiteral("M%1").arg(i),
                        QStringLiteral("学生"));
    qm::backup::ui::runBackupDialog(nullptr);
    // Hidden files are listed too, so a partly written file under a dot name would also be caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A cancel is the user's own doing and must not be reported as an error.
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join('\n').toStdString();
}

TEST_P(BackupWindowTest, OnlyTheAdministratorRestoresAndOnlyAfterSayingYes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    qm::backup::writeBackup(qm::session::Conn(), file);
    // Taking one student out after the backup makes the outcome countable: 4 rows mean nothing was
    // restored, 5 mean the backup came back.
    qmtest::execute(settings(), QStringLiteral("DELETE FROM students WHERE StuID = 'sB'"));
    const auto count = [&] {
        return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students")).toInt();
    };
    ASSERT_EQ(count(), 4);
    qmtest::ScriptedFileDialogs dialogs;
    qmtest::ScriptedProgress progress;

    qm::session::CurUserNo = QStringLiteral("u7");
    qm::backup::ui::runRestoreDialog(nullptr);
    EXPECT_EQ(messages().last(), QStringLiteral("您无权执行该项操作"));
    // The refusal comes before any file is asked for, which is why no choice is queued for this
    // call.
    EXPECT_TRUE(dialogs.requests().isEmpty());

    qm::session::CurUserNo = QStringLiteral("admin");
    dialogs.chooseNext(file);
    messages().answerNext(qm::ui::Answer::No);
    qm::backup::ui::runRestoreDialog(nullptr);
    EXPECT_TRUE(messages().last().contains(QStringLiteral("确实要恢复吗"))) << messages().last().toStdString();
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(shutdowns(), 0);

    dialogs.chooseNext(file);
    messages().answerNext(qm::ui::Answer::Yes);
    qm::backup::ui::runRestoreDialog(nullptr);
    EXPECT_EQ(count(), 5);
    EXPECT_TRUE(messages().last().contains(QStringLiteral("请重新启动"))) << messages().last().toStdString();
    // Counts over the whole test: the refusal and the No added nothing, the Yes added one.
    EXPECT_EQ(shutdowns(), 1);
}

// The close's automatic copy: made quietly, or, when it cannot be made, one notice
// and the close goes on.
TEST_P(BackupWindowTest, TheClosingCopyIsQuietOrShownOnceAndNeverStopsTheClose)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("q.ini"));
    qmtest::ScopedEnv env("QUILLMERE_CONFIG", QFile::encodeName(ini));
    qmtest::ScriptedProgress progress;
    // The first folder does not exist yet and has to be created by the copy; the second lies under
    // /proc, where no directory can be made. On PostgreSQL both cases expect neither a file nor a
    // notice.
    const struct
    {
        QString folder;
        int files;
        int notices;
    } cases[] = {
        {dir.filePath(QStringLiteral("copies")), GetParam() == Db::SQLite ? 1 : 0, 0},
        {QStringLiteral("/proc/no-such-place/copies"), 0, GetParam() == Db::SQLite ? 1 : 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QFile f(ini);
        // Truncating replaces the previous case's settings, and the close below flushes the text
        // before the closing backup reads it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Backup]\nFolder=%1\n").arg(c.folder).toUtf8());
        f.close();
        messages().clear();
        EXPECT_NO_THROW(qm::backup::ui::runClosingBackup(nullptr));
        // A folder that does not exist lists as empty, so the failing case gives 0 here without a
        // check of its own.
        EXPECT_EQ(QDir(c.folder).entryList(QDir::Files).size(), c.files);
        EXPECT_EQ(messages().texts().size(), c.notices) << messages().texts().join('\n').toStdString();
        if (c.notices) {
            EXPECT_TRUE(messages().last().startsWith(QStringLiteral("自动备份失败")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
