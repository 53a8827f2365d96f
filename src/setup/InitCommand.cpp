/*
 * Prepares a database in two phases: the checks that can refuse the command come first, then the
 * tables and the first user are written together. The checks use a read-only connection and cover
 * the settings, existing tables and the password. A missing SQLite file is created only after they
 * pass, and the object that owns it removes it again if a later step throws. The connection is
 * closed before that file is marked as kept.
 */
#include "setup/InitCommand.h"
#include "setup/NewDatabaseFile.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/FileModes.h"
#include "data/Schema.h"
#include "data/Transaction.h"
#include "domain/PasswordHash.h"
#include "setup/AdminPassword.h"
#include "setup/Failure.h"
#include "setup/SetupTool.h"
#include "setup/Target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <optional>
#include <utility>

namespace qm::setup {

namespace {

[[noreturn]] void refusePrepared(const QString& target)
{
    throw Failure(ExitFailed,
                  QStringLiteral("%1 已包含数据表，init 不会修改已准备好的数据库（未做任何修改）").arg(target));
}

// Takes the password from the file if one was named, else from a prompt on a terminal, else makes
// one up. generated tells the caller to print it, since the user has not seen it yet.
QString adminPassword(const Invocation& inv, bool& generated)
{
    generated = false;
    QString password;
    if (inv.passwordFile)
        password = readPasswordFile(*inv.passwordFile);
    else if (standardInputIsTerminal())
        password = promptPassword();
    else {
        password = generatePassword();
        generated = true;
    }
    const QString problem = passwordProblem(password);
    if (!problem.isEmpty())
        throw Failure(ExitFailed, problem + QStringLiteral("（未做任何修改）"));
    return password;
}

} // namespace

int runInit(const Invocation& inv, QTextStream& out)
{
    const ConnectionSettings settings = loadSettings();
    requireUsableSettings(settings, ExitFailed);
    const QString target = describeTarget(settings);

    // Declared before the connection so that the connection closes before a new file is removed.
    std::optional<NewDatabaseFile> newFile;
    Connection conn;
    conn.setSettings(settings);
    if (isSqlite(settings)) {
        const QString path = sqliteFilePath(settings);
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            throw Failure(ExitFailed, QStringLiteral("%1 不是文件").arg(QDir::toNativeSeparators(path)));
        if (info.exists()) {
            // A file that exists but holds no tables is accepted. newFile stays empty for it, so a
            // later failure does not delete a file that was there before.
            conn.openReadOnly();
            if (hasAnyTable(conn))
                refusePrepared(target);
        } else {
            // Only stores the path; the disk is not touched until create() further down.
            newFile.emplace(path);
        }
    } else {
        try {
            conn.openReadOnly();
        } catch (const Error& e) {
            // All five values go in at once, so a percent sign and digit inside the message or a
            // name is not taken for another marker.
            throw Failure(
                ExitFailed,
                QStringLiteral("%1：%2%5\n"
                               "如果该数据库还不存在：quillmere-db 不创建 PostgreSQL 数据库，请数据库管理员先创建"
                               "该数据库并把它交给该角色（例如 createdb -O %3 %4），然后再运行 init。")
                    .arg(e.message(), target, settings.userId, settings.initialCatalog, logHint()));
        }
        if (hasAnyTable(conn))
            refusePrepared(target);
    }

    bool generated = false;
    QString password = adminPassword(inv, generated);
    const QString hash = hashPassword(password); // Argon2id, libsodium's interactive limits

    // The checks looked through a read-only connection; only now is anything written.
    if (newFile)
        newFile->create();
    conn.openForSetup();
    {
        // A failure rolls the transaction back; the connection closes on the way out,
        // before a new file is removed.
        Transaction transaction(conn);
        createSchema(conn); // joins this transaction
        conn.execute(QStringLiteral("INSERT INTO Users (UserNo, UserName, UserPwd) VALUES (?, ?, ?)"),
                     {QStringLiteral("Admin"), QStringLiteral("系统管理员"), hash});
        transaction.commit();
    }
    conn.close();
    // Until keep() has run, an exception after create() makes the destructor remove the file and
    // the folders created for it.
    if (newFile)
        newFile->keep();

    out << QStringLiteral("已创建数据表和用户 Admin（系统管理员）：%1").arg(target) << Qt::endl;
    if (generated) {
        out << QStringLiteral("管理员 Admin 的初始密码：%1（只显示这一次，请登录后立即修改）").arg(password)
            << Qt::endl;
    }
    password.fill(QLatin1Char(' '));
    return ExitOk;
}

} // namespace qm::setup
