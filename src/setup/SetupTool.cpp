#include "setup/SetupTool.h"

#include "data/Error.h"
#include "data/Log.h"
#include "data/Settings.h"
#include "setup/DemoCommand.h"
#include "setup/Failure.h"
#include "setup/InitCommand.h"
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

[[noreturn]] void wrongUse(const QString& message)
{
    throw Failure(ExitUsage, message + usageHint());
}

// The value of an option given as "--name value" or "--name=value".
QString optionValue(const QStringList& arguments, int& i, const QString& name)
{
    const QString& arg = arguments.at(i);
    if (arg.size() > name.size())
        return arg.mid(name.size() + 1);
    if (i + 1 >= arguments.size())
        wrongUse(QStringLiteral("选项 %1 缺少取值").arg(name));
    return arguments.at(++i);
}

bool isOption(const QString& arg, const QString& name)
{
    return arg == name || arg.startsWith(name + QLatin1Char('='));
}

qint64 numberValue(const QString& text, const QString& name, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high || text.startsWith(QLatin1Char('+')))
        wrongUse(QStringLiteral("选项 %1 的取值应为 %2 到 %3 之间的整数：%4").arg(name).arg(low).arg(high).arg(text));
    return value;
}

} // namespace

Invocation parseArguments(const QStringList& arguments)
{
    Invocation inv;
    if (arguments.isEmpty())
        wrongUse(QStringLiteral("缺少命令"));
    const QString& name = arguments.first();
    if (name == QLatin1String("help") || name == QLatin1String("--help") || name == QLatin1String("-h"))
        inv.command = Command::Help;
    else if (name == QLatin1String("init"))
        inv.command = Command::Init;
    else if (name == QLatin1String("demo"))
        inv.command = Command::Demo;
    else if (name == QLatin1String("status"))
        inv.command = Command::Status;
    else if (name.startsWith(QLatin1Char('-')))
        wrongUse(QStringLiteral("未知选项：%1").arg(name));
    else
        wrongUse(QStringLiteral("未知命令：%1").arg(name));

    bool studentsSeen = false;
    bool seedSeen = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            inv = Invocation();
            return inv;
        }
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
            inv.seed = quint32(numberValue(optionValue(arguments, i, QStringLiteral("--seed")),
                                           QStringLiteral("--seed"), 0, 4294967295LL));
        } else if (arg.startsWith(QLatin1Char('-'))) {
            wrongUse(QStringLiteral("%1 命令没有选项 %2").arg(name, arg));
        } else {
            wrongUse(QStringLiteral("多余的参数：%1").arg(arg));
        }
    }
    return inv;
}

QString helpText()
{
    QString text =
        QStringLiteral("quillmere-db：准备 Quillmere 学生档案管理系统的数据库（建表、管理员用户、演示数据）\n"
                       "\n"
                       "用法：\n"
                       "  quillmere-db init [--password-file 文件]\n"
                       "  quillmere-db demo [--students 人数] [--seed 种子]\n"
                       "  quillmere-db status\n"
                       "  quillmere-db help | --help | -h\n"
                       "\n"
                       "命令：\n"
                       "  init    在设置所指的数据库中创建九张数据表和用户 Admin（用户名“系统管理员”）。\n"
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
                       "          用法示例：quillmere-db status || quillmere-db init\n"
                       "  help    显示本说明。\n"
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
                       "  以下环境变量优先于设置文件中对应的键：\n"
                       "    QUILLMERE_PROVIDER、QUILLMERE_DATA_SOURCE、QUILLMERE_INITIAL_CATALOG、\n"
                       "    QUILLMERE_USER_ID、QUILLMERE_PASSWORD\n"
                       "  QUILLMERE_LOG  日志文件（当前：%3）；错误的详细信息写在这里，从不包含密码。\n"
                       "\n"
                       "退出码：0 成功；1 失败或拒绝执行；2 命令行有误（status：连接失败）；\n"
                       "        3 数据库未准备（仅 status）。\n");
    return text.arg(settingsFilePath(), defaultDataFolder(), log::filePath());
}

int run(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    int code = ExitFailed;
    try {
        const Invocation inv = parseArguments(arguments);
        switch (inv.command) {
        case Command::Help:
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
        }
    } catch (const Failure& f) {
        out.flush();
        err << QStringLiteral("quillmere-db：") << f.message() << Qt::endl;
        code = f.exitCode();
    } catch (const Error& e) {
        out.flush();
        err << QStringLiteral("quillmere-db：") << e.message() << QStringLiteral("（错误号 %1）").arg(e.number())
            << logHint() << Qt::endl;
        code = ExitFailed;
    } catch (const std::exception& e) {
        out.flush();
        log::write(log::Level::Error, QStringLiteral("quillmere-db: unexpected failure: %1").arg(e.what()));
        err << QStringLiteral("quillmere-db：") << standardMessage(int(ErrorCode::Unexpected)) << Qt::endl;
        code = ExitFailed;
    } catch (...) {
        out.flush();
        log::write(log::Level::Error, QStringLiteral("quillmere-db: unexpected failure"));
        err << QStringLiteral("quillmere-db：") << standardMessage(int(ErrorCode::Unexpected)) << Qt::endl;
        code = ExitFailed;
    }
    out.flush();
    err.flush();
    return code;
}

} // namespace qm::setup
