/*
 * Turns a command line into an exit code: the arguments are parsed into one Invocation, a switch
 * calls the function for that command, and the result or the error is printed. Parsing opens no
 * database; a mistake in the arguments is thrown as a Failure with the usage code before a command
 * has started. Exceptions from parsing and from the commands end in the same chain of handlers,
 * which choose the message and the exit code. Normal output and errors go to two separate streams,
 * both flushed before returning.
 */
#include "setup/SetupTool.h"

#include "data/Error.h"
#include "data/Identity.h"
#include "data/Log.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "setup/BackupCommands.h"
#include "setup/DemoCommand.h"
#include "setup/Failure.h"
#include "setup/InitCommand.h"
#include "setup/LogCommands.h"
#include "setup/StatusCommand.h"
#include "setup/Target.h"

#include <QTextStream>

#include <exception>

namespace qm::setup {

namespace {

QString usageHint()
{
    return QStringLiteral("（运行 quillmere-db --help 查看用法）");
}

// Never returns, so the code after a call may rely on the condition just checked, for example that
// a next argument exists.
[[noreturn]] void wrongUse(const QString& message)
{
    throw Failure(ExitUsage, message + usageHint());
}

// The value of an option given as "--name value" or "--name=value".
QString optionValue(const QStringList& arguments, int& i, const QString& name)
{
    const QString& arg = arguments.at(i);
    // isOption has already matched, so a longer argument has "=" right after the name:
    // "--students=50" has 13 characters against 10, and mid(11) gives "50". With nothing after the
    // "=" the result is an empty string, which is left to the caller to refuse.
    if (arg.size() > name.size())
        return arg.mid(name.size() + 1);
    // For "demo --seed" there are 2 arguments and i is 1, so 1 + 1 >= 2 and the value is missing.
    if (i + 1 >= arguments.size())
        wrongUse(QStringLiteral("选项 %1 缺少取值").arg(name));
    // Moves the caller's loop index onto the value, so that the loop's own step then goes past it.
    // The next argument is taken whatever it looks like: "--password-file --help" names a file
    // called "--help".
    return arguments.at(++i);
}

// The "=" keeps longer names apart: "--seed" and "--seed=7" match, "--seeds" does not.
bool isOption(const QString& arg, const QString& name)
{
    return arg == name || arg.startsWith(name + QLatin1Char('='));
}

// Both limits are included. The number is parsed as 64 bits so that the full range of an unsigned
// 32-bit seed can be checked before the caller narrows it.
qint64 numberValue(const QString& text, const QString& name, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong accepts a leading plus sign, so that form is refused separately. Empty text and
    // text with trailing letters fail through ok.
    if (!ok || value < low || value > high || text.startsWith(QLatin1Char('+')))
        wrongUse(QStringLiteral("选项 %1 的取值应为 %2 到 %3 之间的整数：%4").arg(name).arg(low).arg(high).arg(text));
    return value;
}

} // namespace

// Works in three steps: the first argument picks the command, the loop reads the rest against that
// command, and the checks after the loop catch what is still missing.
Invocation parseArguments(const QStringList& arguments)
{
    Invocation inv;
    if (arguments.isEmpty())
        wrongUse(QStringLiteral("缺少命令"));
    // Has to be the command itself, spelt exactly: "demo --seed 5" works, while "--seed 5 demo" is
    // refused as an unknown option. The name is used again in the messages below.
    const QString& name = arguments.first();
    if (name == QLatin1String("help") || name == QLatin1String("--help") || name == QLatin1String("-h"))
        inv.command = Command::Help;
    else if (name == QLatin1String("init"))
        inv.command = Command::Init;
    else if (name == QLatin1String("demo"))
        inv.command = Command::Demo;
    else if (name == QLatin1String("status"))
        inv.command = Command::Status;
    else if (name == QLatin1String("--version"))
        inv.command = Command::Version;
    else if (name == QLatin1String("upgrade"))
        inv.command = Command::Upgrade;
    else if (name == QLatin1String("changelog"))
        inv.command = Command::Changelog;
    else if (name == QLatin1String("backup"))
        inv.command = Command::Backup;
    else if (name == QLatin1String("restore"))
        inv.command = Command::Restore;
    else if (name == QLatin1String("copy"))
        inv.command = Command::Copy;
    else if (name == QLatin1String("compact"))
        inv.command = Command::Compact;
    else if (name.startsWith(QLatin1Char('-')))
        wrongUse(QStringLiteral("未知选项：%1").arg(name));
    else
        wrongUse(QStringLiteral("未知命令：%1").arg(name));

    // An option with a value may be given only once. The others show this by their value being
    // set; these two need flags, because 0 is a valid seed and a given number may equal the
    // default.
    bool studentsSeen = false;
    bool seedSeen = false;
    // optionValue may move i forward as well, so an option and its separate value take one round
    // together.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Drops what was read so far and skips the checks after the loop, so "restore --help"
            // is not refused for its missing file. Arguments before it have already been checked:
            // "status x --help" still fails on x.
            inv = Invocation();
            return inv;
        }
        // Each option is tested together with its command, so an option of another command, as in
        // "status --seed 5", drops through to the message about an unknown option.
        if (inv.command == Command::Init && isOption(arg, QStringLiteral("--password-file"))) {
            if (inv.passwordFile)
                wrongUse(QStringLiteral("选项 --password-file 只能给出一次"));
            inv.passwordFile = optionValue(arguments, i, QStringLiteral("--password-file"));
            if (inv.passwordFile->isEmpty())
                wrongUse(QStringLiteral("选项 --password-file 缺少文件名"));
        } else if (inv.command == Command::Demo && isOption(arg, QStringLiteral("--students"))) {
            if (studentsSeen)
                wrongUse(QStringLiteral("选项 --students 只能给出一次"));
            studentsSeen = true;
            inv.students = int(numberValue(optionValue(arguments, i, QStringLiteral("--students")),
                                           QStringLiteral("--students"), 1, kMaxDemoStudents));
        } else if (inv.command == Command::Demo && isOption(arg, QStringLiteral("--seed"))) {
            if (seedSeen)
                wrongUse(QStringLiteral("选项 --seed 只能给出一次"));
            seedSeen = true;
            // 4294967295 is the largest quint32, so the cast cannot change an accepted value.
            inv.seed = quint32(numberValue(optionValue(arguments, i, QStringLiteral("--seed")),
                                           QStringLiteral("--seed"), 0, 4294967295LL));
        } else if (inv.command == Command::Changelog && isOption(arg, QStringLiteral("--prune-before"))) {
            if (inv.pruneBefore)
                wrongUse(QStringLiteral("选项 --prune-before 只能给出一次"));
            const QString text = optionValue(arguments, i, QStringLiteral("--prune-before"));
            const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            // Catches a wrong format as well as a day that does not exist, such as 2023-02-30.
            if (!day.isValid())
                wrongUse(QStringLiteral("选项 --prune-before 的取值应为 yyyy-mm-dd 格式的日期：%1").arg(text));
            inv.pruneBefore = day;
        } else if ((inv.command == Command::Restore || inv.command == Command::Copy) &&
                   arg == QLatin1String("--replace")) {
            // Repeating it changes nothing. "--replace=yes" is no exact match and is refused
            // further down as an unknown option.
            inv.replace = true;
        } else if (inv.command == Command::Copy && isOption(arg, QStringLiteral("--to-settings"))) {
            // file serves two purposes: the settings file for copy, and the backup file for backup
            // and restore. Empty means not yet given, which holds because neither branch that sets
            // it lets an empty value through.
            if (!inv.file.isEmpty())
                wrongUse(QStringLiteral("选项 --to-settings 只能给出一次"));
            inv.file = optionValue(arguments, i, QStringLiteral("--to-settings"));
            if (inv.file.isEmpty())
                wrongUse(QStringLiteral("选项 --to-settings 缺少文件名"));
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // A lone "-" does not come here but counts as a plain argument, so backup and restore
            // take it as their file name. Another name that starts with a dash has to be given
            // with a folder, as in "./-x".
            wrongUse(QStringLiteral("%1 命令没有选项 %2").arg(name, arg));
        } else if ((inv.command == Command::Backup || inv.command == Command::Restore) && inv.file.isEmpty() &&
                   !arg.isEmpty()) {
            // Only the first plain argument gets here, since file is no longer empty afterwards:
            // in "backup a b" the a is stored and b is refused as surplus. An empty argument is
            // refused the same way.
            inv.file = arg;
        } else {
            wrongUse(QStringLiteral("多余的参数：%1").arg(arg));
        }
    }
    // Missing parts can be judged only after the loop, as options and file names may come in any
    // order.
    if (inv.command == Command::Changelog && !inv.pruneBefore)
        wrongUse(QStringLiteral("changelog 命令需要选项 --prune-before yyyy-mm-dd"));
    if (inv.command == Command::Backup || inv.command == Command::Restore) {
        if (inv.file.isEmpty())
            wrongUse(QStringLiteral("%1 命令缺少备份文件名").arg(name));
    }
    if (inv.command == Command::Copy && inv.file.isEmpty())
        wrongUse(QStringLiteral("copy 命令缺少 --to-settings 文件"));
    return inv;
}

// The limits, defaults and exit codes in the text, such as 10000, 300 and 20230901, are written
// out by hand and have to be changed together with the code.
QString helpText()
{
    QString text =
        QStringLiteral("quillmere-db：准备 Quillmere 学生档案管理系统的数据库（建表、管理员用户、演示数据）\n"
                       "\n"
                       "用法：\n"
                       "  quillmere-db init [--password-file 文件]\n"
                       "  quillmere-db demo [--students 人数] [--seed 种子]\n"
                       "  quillmere-db status\n"
                       "  quillmere-db upgrade\n"
                       "  quillmere-db changelog --prune-before yyyy-mm-dd\n"
                       "  quillmere-db backup 文件\n"
                       "  quillmere-db restore 文件 [--replace]\n"
                       "  quillmere-db copy --to-settings 设置文件 [--replace]\n"
                       "  quillmere-db compact\n"
                       "  quillmere-db help | --help | -h\n"
                       "  quillmere-db --version\n"
                       "\n"
                       "命令：\n"
                       "  init    在设置所指的数据库中创建九张数据表、操作日志表和用户 Admin（用户名“系统管理员”），\n"
                       "          并记下当前的结构版本。\n"
                       "          SQLite：数据库文件不存在时创建该文件（及其文件夹）；只有本命令会创建数据库。\n"
                       "          PostgreSQL：数据库必须已由数据库管理员创建（例如 createdb -O 角色 数据库名），\n"
                       "          本命令只在其中建表；该角色须能创建 citext 扩展（数据库所有者即可）。\n"
                       "          数据库中已有任何一张 Quillmere 数据表时拒绝执行，不做任何修改。\n"
                       "          建表和添加 Admin 在同一个事务中完成：失败时不留下不完整的数据表。\n"
                       "          管理员密码（1 到 20 个字符，与登录框一致）取自：\n"
                       "            --password-file 文件  该文件的第一行（不含换行符）；\n"
                       "            否则，标准输入是终端时：输入两次（不回显），两次须一致；\n"
                       "            否则：随机生成 16 个字符（字母和数字），只在标准输出上显示这一次。\n"
                       "          密码只以 Argon2id 散列的形式保存。\n"
                       "  demo    向已准备好但尚无数据的数据库添加一套演示数据：系和班级、学生（大多带有\n"
                       "          BMP、JPEG 或 GIF 格式的照片）、家庭成员、奖励、惩罚、考级、两个学期的\n"
                       "          综合测评（含班级名次）和档案（附带文档）。全部在一个事务中完成。\n"
                       "            --students 人数  学生人数，1 到 10000，默认 300\n"
                       "            --seed 种子      随机数种子，非负整数，默认 20230901；种子相同则数据相同\n"
                       "                             （记录编号除外）\n"
                       "  status  检查数据库是否已准备：\n"
                       "            已准备（全部数据表都在）：显示“已准备”，退出码 0；\n"
                       "            数据库（文件）不存在或其中没有数据表：显示“数据库未准备”，退出码 3；\n"
                       "            其他连接失败或数据表不全：退出码 2。\n"
                       "            已准备但结构版本较旧：显示“需要升级”，退出码 4（运行 quillmere-db upgrade）；\n"
                       "            结构版本比本程序新：退出码 2。\n"
                       "          已准备时同时显示数据库的结构版本。\n"
                       "          用法示例：quillmere-db status || quillmere-db init\n"
                       "  upgrade 把较旧结构版本的数据库升级到本程序的版本（当前为 %4），在一个事务中完成：\n"
                       "          失败时数据库保持原样。已是当前版本时不做修改；版本更新的数据库和未准备的\n"
                       "          数据库拒绝执行。程序启动时不修改数据表，遇到较旧的版本时请运行本命令。\n"
                       "  changelog --prune-before yyyy-mm-dd\n"
                       "          删除该日（本地时间）零点之前的操作日志；删除本身记为一条日志。\n"
                       "  backup  把设置所指的数据库备份到文件（建议扩展名 .qmbak）：一个 SQLite 数据库文件，\n"
                       "          含全部数据表和一张说明表（格式版本、来源、时间、各表行数、二进制列的校验和）。\n"
                       "          两种数据库都写同一种格式；备份时其他用户可以照常工作（取同一时刻的一致快照）。\n"
                       "          文件先写在目标旁边，完成后才替换目标：失败或 Ctrl-C 时目标保持原样。\n"
                       "  restore 把备份文件写入设置所指的数据库，全部在一个事务中完成；写入后在提交前核对\n"
                       "          各表行数和二进制列的校验和。拒绝：不是 Quillmere 备份的文件、不完整或损坏的\n"
                       "          文件、较新版本程序写的格式、已有记录的数据库（除非给出 --replace：在同一事务中\n"
                       "          替换其全部内容）。SQLite 数据库文件不存在时创建；PostgreSQL 数据库须已存在，\n"
                       "          尚无数据表时一并建表（不必先运行 init）。失败或 Ctrl-C 时目标保持原样。\n"
                       "          请在恢复前关闭所有正在使用该数据库的 Quillmere 程序。\n"
                       "  copy    把设置所指的数据库复制到另一设置文件（其 [Database] 组，不受环境变量影响）\n"
                       "          所指的数据库，例如从 SQLite 文件复制到已创建的空 PostgreSQL 数据库；\n"
                       "          经由临时文件夹中的一份备份完成，检查和 restore 相同（--replace 同上）。\n"
                       "  compact 重建 SQLite 数据库文件，把删除记录后的空闲空间还给磁盘，并启用增量回收。\n"
                       "          可在程序运行时执行：它像一次保存那样等待其他用户的写入，其间其他用户可以读取。\n"
                       "          PostgreSQL 由服务器自行回收空间。\n"
                       "  help    显示本说明。\n"
                       "  --version  显示版本号。\n"
                       "\n"
                       "设置（与 Quillmere 程序相同）：\n"
                       "  设置文件：环境变量 QUILLMERE_CONFIG 所指的文件，否则为用户配置文件夹中的\n"
                       "  Quillmere/quillmere.ini（当前：%1）。\n"
                       "  [Database] 组中的键：\n"
                       "    Provider         SQLite（默认）或 PostgreSQL\n"
                       "    Data Source      SQLite：数据库文件所在的文件夹，\".\" 表示用户数据文件夹\n"
                       "                     （当前：%2）；PostgreSQL：服务器 主机[:端口]，IPv6 地址\n"
                       "                     加方括号（[::1]:5432），不带端口时也可不加（::1）\n"
                       "    Initial Catalog  SQLite：文件名（Quillmere 即 Quillmere.db）；PostgreSQL：数据库名\n"
                       "    User ID          PostgreSQL 的登录角色\n"
                       "    Password         PostgreSQL 的密码；未设置时使用 PGPASSWORD 或 ~/.pgpass\n"
                       "  [Backup] 组（程序正常退出时对 SQLite 数据库的自动备份，每天至多一份）：\n"
                       "    Keep             保留的份数，默认 7；0 表示不做自动备份\n"
                       "    Folder           存放的文件夹，默认为数据库文件旁的 backups\n"
                       "  以下环境变量优先于设置文件中对应的键：\n"
                       "    QUILLMERE_PROVIDER、QUILLMERE_DATA_SOURCE、QUILLMERE_INITIAL_CATALOG、\n"
                       "    QUILLMERE_USER_ID、QUILLMERE_PASSWORD\n"
                       "  QUILLMERE_LOG  日志文件（当前：%3）；错误的详细信息写在这里，从不包含密码。\n"
                       "\n"
                       "退出码：0 成功；1 失败或拒绝执行；2 命令行有误（status：连接失败）；\n"
                       "        3 数据库未准备（仅 status）；4 需要升级（仅 status）。\n");
    // The first call fills %1 to %3 in one pass with the settings file, data folder and log file.
    // That leaves %4 as the template's lowest marker, which the second call replaces with the
    // schema version. A percent sign followed by a digit in new help text would be read as a
    // marker too.
    return text.arg(settingsFilePath(), defaultDataFolder(), log::filePath()).arg(kSchemaVersion);
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    // Stands if no case below matches the command, so that this counts as a failure.
    int code = ExitFailed;
    // The handlers go from the special to the general. Failure derives from std::exception, so
    // behind that handler it would lose its message and its own exit code and be logged as
    // unexpected.
    try {
        const Invocation inv = parseArguments(arguments);
        switch (inv.command) {
        case Command::Help:
            // The text ends with its own line break, so none is added.
            out << helpText();
            code = ExitOk;
            break;
        case Command::Init:
            code = runInit(inv, out);
            break;
        case Command::Demo:
            code = runDemo(inv, out);
            break;
        case Command::Status:
            code = runStatus(out);
            break;
        case Command::Version:
            out << identity::versionLine(QStringLiteral("quillmere-db")) << Qt::endl;
            code = ExitOk;
            break;
        case Command::Upgrade:
            code = runUpgrade(out);
            break;
        case Command::Changelog:
            code = runChangelog(inv, out);
            break;
        case Command::Backup:
            code = runBackup(inv, out);
            break;
        case Command::Restore:
            code = runRestore(inv, out);
            break;
        case Command::Copy:
            code = runCopy(inv, out);
            break;
        case Command::Compact:
            code = runCompact(out);
            break;
        }
    } catch (const Failure& f) {
        // Output already written goes out before the message, which keeps the two in order when
        // both streams lead to the same terminal.
        out.flush();
        err << QStringLiteral("quillmere-db：") << f.message() << Qt::endl;
        // The thrower chose the code, for example ExitUsage (2) from wrongUse or ExitFailed (1)
        // from a refused init.
        code = f.exitCode();
    } catch (const Error& e) {
        out.flush();
        // A data error that no command turned into a Failure: the user gets its text, its number
        // and the log hint, and the exit code is the general one.
        err << QStringLiteral("quillmere-db：") << e.message() << QStringLiteral("（错误号 %1）").arg(e.number())
            << logHint() << Qt::endl;
        code = ExitFailed;
    } catch (const std::exception& e) {
        out.flush();
        // The detail goes to the log only; the user sees the standard text for an unexpected
        // error.
        log::write(log::Level::Error, QStringLiteral("quillmere-db: unexpected failure: %1").arg(e.what()));
        err << QStringLiteral("quillmere-db：") << standardMessage(int(ErrorCode::Unexpected)) << Qt::endl;
        code = ExitFailed;
    } catch (...) {
        out.flush();
        // Nothing is known about the thrown object at this point, so the log entry carries no
        // detail.
        log::write(log::Level::Error, QStringLiteral("quillmere-db: unexpected failure"));
        err << QStringLiteral("quillmere-db：") << standardMessage(int(ErrorCode::Unexpected)) << Qt::endl;
        code = ExitFailed;
    }
    // Sends out text written without Qt::endl, such as the help.
    out.flush();
    err.flush();
    return code;
}

} // namespace qm::setup
