/*
 * Reports how far the configured database is prepared, without changing it. runStatus() loads and
 * checks the settings, opens the database read-only through openAndCheck() and turns the resulting
 * Readiness into a line of text and an exit code, or into a Failure. Only a prepared database goes
 * on to reportVersion(), which compares its schema version with the program's.
 */
#include "setup/StatusCommand.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/Schema.h"
#include "setup/Failure.h"
#include "setup/Target.h"

#include <QTextStream>

namespace qm::setup {

namespace {

// The program starts on the current schema version only.
int reportVersion(Connection& conn, const QString& target, QTextStream& out)
{
    // Needs the connection that openAndCheck() left open. With kSchemaVersion at 5, say, a
    // database at 6 raises Failure, one at 4 prints the upgrade hint and returns ExitOldSchema,
    // and one at 5 returns ExitOk.
    const int version = schemaVersion(conn);
    if (version > kSchemaVersion)
        throw Failure(ExitUsage, QStringLiteral("%1 的结构版本为 %2，比本程序的版本 %3 新：请使用新版本的 Quillmere")
                                     .arg(target)
                                     .arg(version)
                                     .arg(kSchemaVersion));
    if (version < kSchemaVersion) {
        out << QStringLiteral("需要升级：%1 的结构版本为 %2，本程序的版本为 %3（运行 quillmere-db upgrade 升级）")
                   .arg(target)
                   .arg(version)
                   .arg(kSchemaVersion)
            << Qt::endl;
        return ExitOldSchema;
    }
    out << QStringLiteral("已准备：%1（结构版本 %2）").arg(target).arg(version) << Qt::endl;
    return ExitOk;
}

} // namespace

int runStatus(QTextStream& out)
{
    const ConnectionSettings settings = loadSettings();
    requireUsableSettings(settings, ExitUsage);
    const QString target = describeTarget(settings);

    Connection conn;
    conn.setSettings(settings);
    QStringList missing;
    // This initial value never reaches the switch: openAndCheck() either assigns a result or
    // throws.
    Readiness readiness = Readiness::Missing;
    try {
        readiness = openAndCheck(conn, missing);
    } catch (const Error& e) {
        throw Failure(ExitUsage, QStringLiteral("%1：%2%3").arg(e.message(), target, logHint()));
    }
    switch (readiness) {
    case Readiness::Prepared:
        // Prepared means the program will start, and it refuses a database it cannot write.
        if (isSqlite(settings)) {
            // The connection was opened read-only, so its success says nothing about writing; the
            // file is tested separately.
            const QString readOnly = sqliteReadOnlyReason(sqliteFilePath(settings));
            if (!readOnly.isEmpty())
                throw Failure(ExitUsage,
                              QStringLiteral("数据库只读，程序无法使用：%1（%2）%3").arg(target, readOnly, logHint()));
        }
        return reportVersion(conn, target, out);
    case Readiness::Missing:
        out << QStringLiteral("数据库未准备：%1 不存在（运行 quillmere-db init 创建）").arg(target) << Qt::endl;
        return ExitNotPrepared;
    case Readiness::Empty:
        out << QStringLiteral("数据库未准备：%1 中没有数据表（运行 quillmere-db init 建表）").arg(target) << Qt::endl;
        return ExitNotPrepared;
    // The only case that reaches the throw below, and the only one for which `missing` holds
    // names.
    case Readiness::Incomplete:
        break;
    }
    throw Failure(ExitUsage,
                  QStringLiteral("%1：%2 缺少 %3")
                      .arg(standardMessage(int(ErrorCode::MissingTables)), target, missing.join(QStringLiteral("、"))));
}

} // namespace qm::setup
