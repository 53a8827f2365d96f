/*
 * Runs the dialogs for taking and restoring a backup, and the automatic copy made at closing. The
 * two dialogs have the user pick a file, then do the work on the session's connection inside a
 * guard with a progress window, and report success only if the work ran to its end. A refusal is
 * caught outside the guard and shown with its own reason. The closing copy asks nothing and sorts
 * its outcomes by exception type, since its caller is about to end the program.
 */
#include "backup/BackupWindows.h"

#include "backup/AutoBackup.h"
#include "backup/BackupStore.h"
#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Error.h"
#include "data/Log.h"
#include "domain/Session.h"
#include "session/Guard.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace qm::backup::ui {

namespace {

QString filter()
{
    // One arg call fills both %1 places, so the label and the pattern show the same suffix, such
    // as *.qmbak.
    return QStringLiteral("Quillmere 备份 (*.%1)|*.%1|所有文件 (*)|*").arg(fileSuffix());
}

QString when(const QDateTime& t)
{
    // Backup times are kept in UTC: 16:30 UTC reads as 00:30 of the next day at UTC+8.
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

void runBackupDialog(QWidget* parent)
{
    qm::ui::FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("数据备份"));
    dialog.setFilter(filter());
    dialog.setDefaultExt(fileSuffix());
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location can be empty or name a folder that does not exist; the home folder
    // then stands in.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    dialog.setFileName(QDir(folder).filePath(proposedFileName(QDateTime::currentDateTime())));
    if (!dialog.showSave(parent))
        return;
    const QString file = dialog.fileName();
    try {
        // Stays empty unless writeBackup returns, so a run that was stopped or failed shows no
        // success message.
        std::optional<BackupInfo> info;
        qm::ui::guard(parent, [&] {
            qm::ui::ProgressDialog progress(parent);
            info = writeBackup(qm::session::Conn(), file, &progress);
        });
        if (info)
            qm::ui::information(parent, QStringLiteral("已备份到 %1（%2 张数据表，共 %3 条记录）")
                                            .arg(QDir::toNativeSeparators(file))
                                            .arg(info->tables.size())
                                            .arg(info->totalRows()));
    } catch (const Refused& r) {
        qm::ui::notice(parent, r.message());
    }
}

void runRestoreDialog(QWidget* parent)
{
    if (!qm::session::isAdministrator()) {
        qm::ui::notice(parent, QStringLiteral("您无权执行该项操作"));
        return;
    }
    qm::ui::FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("数据恢复"));
    dialog.setFilter(filter());
    if (!dialog.showOpen(parent))
        return;
    const QString file = dialog.fileName();
    try {
        // Read before the question, so that a file that is no backup is refused before the user is
        // asked to give up the current data.
        const BackupInfo about = readBackupInfo(file);
        if (!qm::ui::ask(parent, QStringLiteral("该备份取自 %1 数据库（%2），共 %3 条记录。\n"
                                                "恢复将以它替换当前数据库中的全部数据，此前的修改都将丢失；"
                                                "请确认其他用户都已退出程序。\n确实要恢复吗？")
                                     .arg(about.sourceBackend, when(about.created))
                                     .arg(about.totalRows())))
            return;
        bool done = false;
        qm::ui::guard(parent, [&] {
            qm::ui::ProgressDialog progress(parent);
            // The true is RestoreOptions::replace; without it a target that holds any row would be
            // refused.
            restoreBackup(qm::session::Conn(), file, {true}, &progress);
            done = true;
        });
        if (!done)
            return;
        qm::log::write(qm::log::Level::Info, QStringLiteral("restored from %1").arg(file));
        qm::ui::information(parent, QStringLiteral("数据已恢复并核对无误（各表记录数和照片、文档的校验和与备份一致）。"
                                                   "程序现在退出，请重新启动并登录。"));
        qm::session::shutdown();
    } catch (const Refused& r) {
        qm::ui::notice(parent, r.message());
    }
}

void runClosingBackup(QWidget* parent)
{
    try {
        const BackupSettings settings = loadBackupSettings();
        // A problem in the settings is only logged; the backup still runs with the settings as
        // loaded.
        if (!settings.problem.isEmpty())
            qm::log::write(qm::log::Level::Error, settings.problem);
        // A large database takes a moment: the progress shows it, and 取消 skips the
        // day's copy.
        qm::ui::ProgressDialog progress(parent);
        const AutoBackupResult r =
            runAutoBackup(qm::session::Conn(), settings, QDateTime::currentDateTime(), &progress);
        if (!r.written.isEmpty())
            qm::log::write(qm::log::Level::Info, QStringLiteral("automatic backup %1").arg(r.written));
        return;
    } catch (const Cancelled&) {
        qm::log::write(qm::log::Level::Info, QStringLiteral("automatic backup skipped by the user"));
        return;
    } catch (const Refused& r) {
        // Must stand before the std::exception handler: Refused derives from it, and its what() is
        // a fixed text without the reason.
        qm::log::write(qm::log::Level::Error, QStringLiteral("automatic backup refused: %1").arg(r.message()));
    } catch (const Error&) { // logged where raised
    } catch (const std::exception& e) {
        qm::log::write(qm::log::Level::Error, QStringLiteral("automatic backup failed: %1").arg(e.what()));
    }
    // Reached only after a failure, because success and cancel return above.
    qm::ui::notice(parent, QStringLiteral("自动备份失败（详细信息见日志 %1）。程序照常退出。")
                               .arg(QDir::toNativeSeparators(qm::log::filePath())));
}

} // namespace qm::backup::ui
