/*
 * Carries out the backup, restore, copy and compact commands on the configured database. Each
 * command loads the settings, opens a Connection, and runs the work from the backup namespace
 * inside guarded(), which turns exceptions into a Failure with a text for the user. While the work
 * runs, InterruptGuard catches Ctrl-C in a flag and TerminalProgress passes that flag on: its
 * advance() returns false once the flag is set. Restore and copy share restoreInto, which also
 * handles a SQLite file that has yet to be made.
 */
#include "setup/BackupCommands.h"

#include "backup/BackupStore.h"
#include "backup/Compact.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Progress.h"
#include "setup/Failure.h"
#include "setup/NewDatabaseFile.h"
#include "setup/SetupTool.h"
#include "setup/Target.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace qm::setup {

namespace {

// The one thing the signal handler touches; volatile sig_atomic_t is a type a handler may write
// while the main code reads it.
volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Ctrl-C during the work stops it at the next step, through the progress: what was
// begun is undone (a transaction rolled back, a file being written removed) and
// the command ends with a message. A second Ctrl-C ends the program at once (the
// target is still as it was: nothing is committed or renamed half-way).
class InterruptGuard final
{
public:
    InterruptGuard()
    {
        // Clears what an earlier guard may have left, or the new work would stop at its first
        // step.
        interrupted = 0;
        struct sigaction sa
        {
        };
        sa.sa_handler = onInterrupt;
        // SA_RESETHAND puts the default action back as the first signal is delivered, which is how
        // a second one ends the program. SIGINT and SIGTERM are reset separately: one of each only
        // sets the flag twice.
        sa.sa_flags = SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_oldInt);
        sigaction(SIGTERM, &sa, &m_oldTerm);
    }
    ~InterruptGuard()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    struct sigaction m_oldInt
    {
    };
    struct sigaction m_oldTerm
    {
    };
};

// Progress on standard error when it is a terminal: the step and how far it is,
// redrawn at most ten times a second. Hears Ctrl-C.
class TerminalProgress final : public ProgressSink
{
public:
    TerminalProgress() : m_terminal(::isatty(STDERR_FILENO) == 1) {}

    void begin(const QString& label, qint64 total) override
    {
        m_label = label;
        // At least 1, because draw() divides by it; a step with nothing to do reports a total of
        // 0.
        m_total = std::max<qint64>(1, total);
        m_timer.start();
        draw(0);
    }
    bool advance(qint64 done) override
    {
        if (m_terminal && m_timer.elapsed() >= 100) {
            m_timer.restart();
            draw(done);
        }
        // Answered even when nothing is drawn, so an interrupt also works with standard error sent
        // to a file.
        return interrupted == 0;
    }
    void end() override
    {
        if (m_terminal)
            std::fputs("\r\033[K", stderr);
    }

private:
    void draw(qint64 done)
    {
        if (!m_terminal)
            return;
        // A count beyond the total is held at 100%: 50 of 200 gives 25, 250 of 200 gives 100.
        const int percent = int(std::min<qint64>(done, m_total) * 100 / m_total);
        const QByteArray line = QStringLiteral("\r\033[K%1 %2%").arg(m_label).arg(percent).toUtf8();
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    }

    bool m_terminal;
    QString m_label;
    qint64 m_total = 1;
    QElapsedTimer m_timer;
};

ConnectionSettings usableSettings()
{
    const ConnectionSettings settings = loadSettings();
    requireUsableSettings(settings, ExitFailed);
    return settings;
}

QString shownFile(const QString& file)
{
    return QDir::toNativeSeparators(file);
}

QString summary(const backup::BackupInfo& info)
{
    return QStringLiteral("%1 张数据表、%2 行、%3 个二进制列")
        .arg(info.tables.size())
        .arg(info.totalRows())
        .arg(info.binaryColumns());
}

// Runs the work and turns its refusals and a Ctrl-C into messages.
template <typename Work> auto guarded(const QString& what, Work work)
{
    // The messages for an interrupt and an Error say that nothing was changed, so the work passed
    // in must undo its own changes before it throws. Exceptions of other types pass through as
    // they are.
    try {
        return work();
    } catch (const backup::Refused& r) {
        if (r.targetHoldsRecords())
            throw Failure(ExitFailed, r.message() + QStringLiteral("。要以备份替换其全部内容，请加 --replace"));
        throw Failure(ExitFailed, r.message());
    } catch (const Cancelled&) {
        throw Failure(ExitFailed, QStringLiteral("%1已中断（未做任何修改）").arg(what));
    } catch (const Error& e) {
        throw Failure(ExitFailed, QStringLiteral("%1失败：%2（错误号 %3，未做任何修改）%4")
                                      .arg(what, e.message())
                                      .arg(e.number())
                                      .arg(logHint()));
    }
}

void openSource(Connection& conn, const ConnectionSettings& settings)
{
    conn.setSettings(settings);
    try {
        conn.open();
    } catch (const Error& e) {
        throw Failure(ExitFailed, QStringLiteral("%1：%2%3").arg(e.message(), describeTarget(settings), logHint()));
    }
}

// Writes `file` into the database `settings` name. A SQLite file that does not exist
// yet is made (and removed again when the restore fails); a PostgreSQL database must
// exist, with or without the tables.
backup::BackupInfo restoreInto(const ConnectionSettings& settings, const QString& file, bool replace,
                               ProgressSink& progress)
{
    // Declared before conn, so when an exception leaves this function conn is destroyed first and
    // the file object, which removes a file that was not kept, goes last.
    std::optional<NewDatabaseFile> newFile;
    Connection conn;
    conn.setSettings(settings);
    if (isSqlite(settings)) {
        const QString path = sqliteFilePath(settings);
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            throw Failure(ExitFailed, QStringLiteral("%1 不是文件").arg(shownFile(path)));
        if (!info.exists()) {
            newFile.emplace(path);
            newFile->create();
        }
    }
    try {
        conn.openForSetup();
    } catch (const Error& e) {
        throw Failure(ExitFailed, QStringLiteral("%1：%2%3").arg(e.message(), describeTarget(settings), logHint()));
    }
    const backup::BackupInfo info =
        guarded(QStringLiteral("恢复"), [&] { return backup::restoreBackup(conn, file, {replace}, &progress); });
    // The connection is closed before the new file is marked as kept; an exception before keep()
    // leaves the file to be removed.
    conn.close();
    if (newFile)
        newFile->keep();
    return info;
}

QString verifiedText(const backup::BackupInfo& info)
{
    return QStringLiteral("已核对：写入的各表行数和 %1 个二进制列的校验和与备份一致").arg(info.binaryColumns());
}

} // namespace

int runBackup(const Invocation& inv, QTextStream& out)
{
    const ConnectionSettings settings = usableSettings();
    Connection conn;
    openSource(conn, settings);
    // Set up after the connection is open, so a Ctrl-C during a slow connect ends the program in
    // the ordinary way instead of setting a flag nobody reads yet.
    InterruptGuard interrupt;
    TerminalProgress progress;
    const backup::BackupInfo info =
        guarded(QStringLiteral("备份"), [&] { return backup::writeBackup(conn, inv.file, &progress); });
    out << QStringLiteral("已备份 %1 到 %2（%3）").arg(describeTarget(settings), shownFile(inv.file), summary(info))
        << Qt::endl;
    return ExitOk;
}

int runRestore(const Invocation& inv, QTextStream& out)
{
    const ConnectionSettings settings = usableSettings();
    // The file is checked before the target is touched.
    const backup::BackupInfo about = guarded(QStringLiteral("恢复"), [&] { return backup::readBackupInfo(inv.file); });
    InterruptGuard interrupt;
    TerminalProgress progress;
    // The origin and date in the message come from the check above, the counts from what was
    // written here.
    const backup::BackupInfo info = restoreInto(settings, inv.file, inv.replace, progress);
    out << QStringLiteral("已从 %1（%2 备份于 %3）恢复到 %4（%5）")
               .arg(shownFile(inv.file), about.sourceBackend,
                    about.created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), describeTarget(settings),
                    summary(info))
        << Qt::endl
        << verifiedText(info) << Qt::endl;
    return ExitOk;
}

int runCopy(const Invocation& inv, QTextStream& out)
{
    const ConnectionSettings source = usableSettings();
    const ConnectionSettings target = loadSettingsFile(inv.file);
    requireUsableSettings(target, ExitFailed);
    // Two settings are the same when the backend matches and so does the file or the server and
    // database. absoluteFilePath lets a relative and an absolute spelling of one path compare
    // equal.
    const bool same =
        isSqlite(source) == isSqlite(target) &&
        (isSqlite(source) ? QFileInfo(sqliteFilePath(source)).absoluteFilePath() ==
                                QFileInfo(sqliteFilePath(target)).absoluteFilePath()
                          : source.dataSource == target.dataSource && source.initialCatalog == target.initialCatalog);
    if (same)
        throw Failure(ExitFailed,
                      QStringLiteral("%1 所指的数据库就是当前设置的数据库：不能复制到它自身").arg(shownFile(inv.file)));
    Connection conn;
    openSource(conn, source);
    // One guard spans both halves of the copy and the flag is not cleared between them, so a
    // Ctrl-C late in the backup still stops the restore.
    InterruptGuard interrupt;
    TerminalProgress progress;
    // The copy goes through a backup in a private temporary folder: the same
    // snapshot, checks and one-transaction restore as the two commands.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw Failure(ExitFailed, QStringLiteral("无法创建临时文件夹：%1").arg(dir.errorString()));
    // QTemporaryDir deletes the folder and this file with it when the function ends, also by an
    // exception.
    const QString file = dir.filePath(QStringLiteral("copy.") + backup::fileSuffix());
    guarded(QStringLiteral("复制"), [&] { return backup::writeBackup(conn, file, &progress); });
    conn.close();
    const backup::BackupInfo info = restoreInto(target, file, inv.replace, progress);
    out << QStringLiteral("已把 %1 复制到 %2（%3）").arg(describeTarget(source), describeTarget(target), summary(info))
        << Qt::endl
        << verifiedText(info) << Qt::endl;
    return ExitOk;
}

int runCompact(QTextStream& out)
{
    const ConnectionSettings settings = usableSettings();
    // Nothing to do is not a failure: a PostgreSQL database gets an explanation and ExitOk, and no
    // connection is opened.
    if (!isSqlite(settings)) {
        out << QStringLiteral("%1：PostgreSQL 服务器自行回收空间（autovacuum），compact 只用于 SQLite 数据库文件")
                   .arg(describeTarget(settings))
            << Qt::endl;
        return ExitOk;
    }
    Connection conn;
    openSource(conn, settings);
    InterruptGuard interrupt;
    TerminalProgress progress;
    const backup::CompactResult r =
        guarded(QStringLiteral("压缩"), [&] { return backup::compactDatabase(conn, &progress); });
    // 1048576 bytes are one MiB, so 5767168 bytes show as 5.5.
    out << QStringLiteral("已压缩 %1：%2 MiB → %3 MiB")
               .arg(describeTarget(settings))
               .arg(double(r.bytesBefore) / 1048576.0, 0, 'f', 1)
               .arg(double(r.bytesAfter) / 1048576.0, 0, 'f', 1)
        << Qt::endl;
    return ExitOk;
}

} // namespace qm::setup
