#include "setup/LogCommands.h"

#include "changelog/ChangeLogStore.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Schema.h"
#include "setup/Failure.h"
#include "setup/SetupTool.h"
#include "setup/Target.h"

#include <QTextStream>

namespace qm::setup {

namespace {

// The user number the change log records for the tool's own changes.
const QString kToolUser = QStringLiteral("quillmere-db");

// Opens read-only and refuses a database that is not prepared; the version it has.
int preparedVersion(Connection& conn, const QString& target)
{
    openPrepared(conn, target);
    return schemaVersion(conn);
}

[[noreturn]] void refuseNewer(int version, const QString& target)
{
    throw Failure(ExitFailed, QStringLiteral("%1 的结构版本为 %2，比本程序的版本 %3 新：请使用新版本的 quillmere-db"
                                             "（未做任何修改）")
                                  .arg(target)
                                  .arg(version)
                                  .arg(kSchemaVersion));
}

} // namespace

int runUpgrade(QTextStream& out)
{
    const ConnectionSettings settings = loadSettings();
    requireUsableSettings(settings, ExitFailed);
    const QString target = describeTarget(settings);

    Connection conn;
    conn.setSettings(settings);
    const int version = preparedVersion(conn, target);
    if (version > kSchemaVersion)
        refuseNewer(version, target);
    if (version == kSchemaVersion) {
        out << QStringLiteral("数据库已是当前结构版本 %1：%2（未做任何修改）").arg(kSchemaVersion).arg(target)
            << Qt::endl;
        return ExitOk;
    }
    // The checks looked through a read-only connection; only now is anything written.
    conn.openForSetup();
    // Read again inside the upgrade's transaction: another upgrade may have run meanwhile.
    const int from = upgradeSchema(conn);
    conn.close();
    if (from > kSchemaVersion)
        refuseNewer(from, target);
    if (from == kSchemaVersion) {
        out << QStringLiteral("数据库已是当前结构版本 %1：%2（未做任何修改）").arg(kSchemaVersion).arg(target)
            << Qt::endl;
        return ExitOk;
    }
    out << QStringLiteral("已将数据库从结构版本 %1 升级到 %2：%3").arg(from).arg(kSchemaVersion).arg(target)
        << Qt::endl;
    return ExitOk;
}

int runChangelog(const Invocation& inv, QTextStream& out)
{
    const ConnectionSettings settings = loadSettings();
    requireUsableSettings(settings, ExitFailed);
    const QString target = describeTarget(settings);

    Connection conn;
    conn.setSettings(settings);
    const int version = preparedVersion(conn, target);
    if (version > kSchemaVersion)
        refuseNewer(version, target);
    if (version < kSchemaVersion)
        throw Failure(ExitFailed, QStringLiteral("%1 的结构版本为 %2，尚无操作日志：请先运行 quillmere-db upgrade"
                                                 "（未做任何修改）")
                                      .arg(target)
                                      .arg(version));
    conn.open();
    conn.setActingUser(kToolUser);
    const qint64 removed = ChangeLogStore(conn).pruneBefore(*inv.pruneBefore);
    conn.close();
    out << QStringLiteral("已删除 %1 之前的操作日志 %2 条：%3")
               .arg(inv.pruneBefore->toString(Qt::ISODate))
               .arg(removed)
               .arg(target)
        << Qt::endl;
    return ExitOk;
}

} // namespace qm::setup
