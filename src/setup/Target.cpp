/*
 * Describes and checks the database that the settings point to, for the setup commands.
 * requireUsableSettings() is the first gate: describeTarget() words every provider that is not
 * SQLite as PostgreSQL, which holds only once that gate has passed. openAndCheck() then opens the
 * connection and grades the database, and openPrepared() turns each grade but Prepared into a
 * Failure.
 */
#include "setup/Target.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/Log.h"
#include "data/Schema.h"
#include "setup/Failure.h"

#include <QDir>
#include <QFileInfo>

namespace qm::setup {

bool isSqlite(const ConnectionSettings& settings)
{
    return settings.provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
}

bool isPostgres(const ConnectionSettings& settings)
{
    return settings.provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
}

QString describeTarget(const ConnectionSettings& settings)
{
    if (isSqlite(settings))
        return QStringLiteral("SQLite 数据库文件 %1").arg(QDir::toNativeSeparators(sqliteFilePath(settings)));
    const QString server = settings.dataSource.isEmpty() || settings.dataSource == QLatin1String(".")
                               ? QStringLiteral("本机")
                               : settings.dataSource;
    // One arg() call fills all three places at once, so a "%2" inside a name is not replaced by a
    // later value.
    return QStringLiteral("PostgreSQL 数据库 %1（服务器 %2，角色 %3）")
        .arg(settings.initialCatalog, server, settings.userId);
}

QString logHint()
{
    return QStringLiteral("（详细信息见日志 %1）").arg(QDir::toNativeSeparators(log::filePath()));
}

void requireUsableSettings(const ConnectionSettings& settings, int exitCode)
{
    // Logged before the throws below, so the log has the detail whichever message is raised.
    if (!settings.readable)
        log::write(log::Level::Error, settingsProblemText(settings));
    const QString file = QDir::toNativeSeparators(settings.sourceFile);
    switch (settings.problem) {
    case SettingsProblem::None:
        break;
    case SettingsProblem::Unreadable:
        throw Failure(exitCode, QStringLiteral("无法读取设置文件：%1").arg(file));
    case SettingsProblem::NotText:
        throw Failure(exitCode, QStringLiteral("设置文件 %1 不是 UTF-8 文本，无法读取其中的设置").arg(file));
    case SettingsProblem::BadLine:
        throw Failure(exitCode, QStringLiteral("设置文件 %1 第 %2 行既不是 [组名] 也不是“键=值”形式的设置")
                                    .arg(file, settings.problemDetail));
    case SettingsProblem::UnknownKey:
        throw Failure(exitCode, QStringLiteral("设置文件 %1 的 [Database] 组中有未知的键“%2”（可用的键：%3）")
                                    .arg(file, settings.problemDetail, settingKeys().join(QStringLiteral("、"))));
    }
    // Catches settings marked unreadable while `problem` is None, which the switch lets through.
    if (!settings.readable)
        throw Failure(exitCode, QStringLiteral("无法读取设置文件：%1").arg(file));
    if (!isSqlite(settings) && !isPostgres(settings))
        throw Failure(exitCode,
                      QStringLiteral("设置中的 Provider 为“%1”：应为 SQLite 或 PostgreSQL").arg(settings.provider));
}

Readiness openAndCheck(Connection& conn, QStringList& missing)
{
    missing.clear();
    const ConnectionSettings& settings = conn.settings();
    // Tested before opening, so an absent file comes back as Missing instead of a connection
    // error. PostgreSQL has no such test: an unreachable server surfaces as the Error from
    // openReadOnly().
    if (isSqlite(settings) && !QFileInfo::exists(sqliteFilePath(settings)))
        return Readiness::Missing;
    conn.openReadOnly();
    // The same check as the program's start, so that "prepared" means it will start.
    missing = missingTables(conn);
    // With nine tables expected, nine absent give Empty, two absent give Incomplete and none
    // absent gives Prepared. The list is cleared for Empty, so callers find names in it only for
    // Incomplete.
    if (missing.size() == tableNames().size()) {
        missing.clear();
        return Readiness::Empty;
    }
    return missing.isEmpty() ? Readiness::Prepared : Readiness::Incomplete;
}

void openPrepared(Connection& conn, const QString& target)
{
    QStringList missing;
    switch (openAndCheck(conn, missing)) {
    case Readiness::Prepared:
        // The connection stays open, read-only, for the caller.
        break;
    case Readiness::Missing:
    case Readiness::Empty:
        throw Failure(ExitFailed, QStringLiteral("数据库未准备：%1。请先运行 quillmere-db init").arg(target));
    case Readiness::Incomplete:
        throw Failure(ExitFailed, QStringLiteral("%1：%2 缺少 %3")
                                      .arg(standardMessage(int(ErrorCode::MissingTables)), target,
                                           missing.join(QStringLiteral("、"))));
    }
}

} // namespace qm::setup
