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

[[noreturn]] void refuseNewer(int version, const QString& target)
{
    throw Failure(ExitFailed, QStringLiteral("%1 的结构版本为 %2，比本程序的版本 %3 新：请使用新版本的 quillmere-db"
                                             "（未做任何修改）")
                                  .arg(target)
                                  .arg(version)
                                  .arg(kSchemaVersion));
}

// The configured database, opened read-only and checked: prepared, and of a version
// no newer than the program's (raises Failure otherwise).
struct Checked
{
    Connection conn;
    QString target;
    int version = 0;
};

void openChecked(Checked& db)
{
    const ConnectionSettings settings = loadSettings();
    requireUsableSettings(settings, ExitFailed);
    db.target = describeTarget(settings);
    db.conn.setSettings(settings);
    openPrepared(db.conn, db.target);
    db.version = schemaVersion(db.conn);
    if (db.version > kSchemaVersion)
        refuseNewer(db.version, db.target);
}

} // namespace

int runUpgrade(QTextStream& out)
{
    Checked db;
    openChecked(db);
    // The checks looked through a read-only connection; only now is anything written.
    // The version is read again inside the upgrade's transaction: another upgrade may
    // have run meanwhile.
    int from = db.version;
    if (from < kSchemaVersion) {
        db.conn.openForSetup();
        from = upgradeSchema(db.conn);
        db.conn.close();
        if (from > kSchemaVersion)
            refuseNewer(from, db.target);
    }
    if (from == kSchemaVersion) {
        out << QStringLiteral("数据库已是当前结构版本 %1：%2（未做任何修改）").arg(kSchemaVersion).arg(db.target)
            << Qt::endl;
        return ExitOk;
    }
    out << QStringLiteral("已将数据库从结构版本 %1 升级到 %2：%3").arg(from).arg(kSchemaVersion).arg(db.target)
        << Qt::endl;
    return ExitOk;
}

int runChangelog(const Invocation& inv, QTextStream& out)
{
    Checked db;
    openChecked(db);
    if (db.version < kSchemaVersion)
        throw Failure(ExitFailed, QStringLiteral("%1 的结构版本为 %2，尚无操作日志：请先运行 quillmere-db upgrade"
                                                 "（未做任何修改）")
                                      .arg(db.target)
                                      .arg(db.version));
    db.conn.open();
    db.conn.setActingUser(kToolUser);
    const qint64 removed = ChangeLogStore(db.conn).pruneBefore(*inv.pruneBefore);
    db.conn.close();
    out << QStringLiteral("已删除 %1 之前的操作日志 %2 条：%3")
               .arg(inv.pruneBefore->toString(Qt::ISODate))
               .arg(removed)
               .arg(db.target)
        << Qt::endl;
    return ExitOk;
}

} // namespace qm::setup
