/*
 * Starts the database tool as a child process in a controlled environment, feeds its standard
 * input and collects exit state and output in a ToolRun. The three ways to run it end in runWith,
 * which blocks until the child is done. The other two helpers check results without the tool: one
 * hands a hash to Python, the other queries tables directly. A program that cannot be started is
 * recorded as a test failure, and the caller still gets a value back.
 */
#include "setup/ToolRunner.h"

#include "data/Error.h"
#include "data/Schema.h"
#include "support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace setuptest {

namespace {

ToolRun runWith(const QStringList& arguments, const std::optional<qm::ConnectionSettings>& settings,
                const QByteArray& input, const QList<QPair<QString, QString>>& environment,
                const std::function<void()>& childSetup)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the rest of the system environment, so settings exported in the
    // developer's shell must go first or they would leak into tests that pass std::nullopt.
    for (const char* name : {"QUILLMERE_CONFIG", "QUILLMERE_PROVIDER", "QUILLMERE_DATA_SOURCE",
                             "QUILLMERE_INITIAL_CATALOG", "QUILLMERE_USER_ID", "QUILLMERE_PASSWORD"})
        env.remove(QString::fromLatin1(name));
    if (settings) {
        env.insert(QStringLiteral("QUILLMERE_PROVIDER"), settings->provider);
        env.insert(QStringLiteral("QUILLMERE_DATA_SOURCE"), settings->dataSource);
        env.insert(QStringLiteral("QUILLMERE_INITIAL_CATALOG"), settings->initialCatalog);
        env.insert(QStringLiteral("QUILLMERE_USER_ID"), settings->userId);
        // No password leaves the variable unset, which differs from setting it to an empty string.
        if (settings->password)
            env.insert(QStringLiteral("QUILLMERE_PASSWORD"), *settings->password);
    }
    // Inserted last, so an entry here replaces a value from `settings` and can put back
    // QUILLMERE_CONFIG, removed above.
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    process.start(QStringLiteral(QM_DB_TOOL), arguments);
    ToolRun run;
    // ADD_FAILURE does not leave the function, so the untouched result (finished false, exitCode
    // -1) is returned.
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << QM_DB_TOOL;
        return run;
    }
    process.write(input);
    // The channel closes only after the queued input is written; the child then reads end of file
    // instead of waiting for more.
    process.closeWriteChannel();
    // A generous limit that only a hang reaches.
    if (!process.waitForFinished(100000))
        process.kill();
    // Needed after kill(), to collect the ended child before its status is read. A killed child
    // counts as a crash, so `finished` stays false.
    process.waitForFinished();
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

ToolRun runTool(const QStringList& arguments, const std::optional<qm::ConnectionSettings>& settings,
                const QByteArray& input, const QList<QPair<QString, QString>>& environment)
{
    return runWith(arguments, settings, input, environment, {});
}

ToolRun runToolAs(uid_t uid, gid_t gid, const QStringList& arguments, const qm::ConnectionSettings& settings,
                  const QList<QPair<QString, QString>>& environment)
{
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. If a call fails the child exits at once, so the tool never runs with root's rights
    // by mistake.
    return runWith(arguments, settings, {}, environment, [uid, gid] {
        // Async-signal-safe calls only, between fork and exec.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(127);
    });
}

ToolRun initWithPasswordFile(const qm::ConnectionSettings& settings, const QByteArray& fileContent)
{
    // Removed with its content on return, which is late enough because runTool waits for the child
    // to end.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("admin-password.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(fileContent) != fileContent.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    // Flushes the buffered content to disk before the child opens the file.
    file.close();
    return runTool({QStringLiteral("init"), QStringLiteral("--password-file"), path}, settings);
}

bool argon2Verifies(const QString& hash, const QString& password)
{
    // Only the first two lines of input are used, so a password containing a line break would be
    // cut at it. Hash and password go through standard input, not the argument list.
    static const char* script = "import sys\n"
                                "from argon2 import PasswordHasher\n"
                                "hash, password = sys.stdin.buffer.read().decode('utf-8').split('\\n')[:2]\n"
                                "try:\n"
                                "    PasswordHasher().verify(hash, password)\n"
                                "except Exception:\n"
                                "    sys.exit(1)\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    if (!python.waitForStarted()) {
        ADD_FAILURE() << "cannot start /usr/bin/python3";
        return false;
    }
    python.write((hash + QLatin1Char('\n') + password).toUtf8());
    python.closeWriteChannel();
    python.waitForFinished(60000);
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

QStringList presentTables(const qm::ConnectionSettings& settings)
{
    QStringList present;
    for (const QString& table : qm::tableNames()) {
        // A qm::Error of whatever cause counts as an absent table, so an unreachable database
        // gives an empty list instead of an exception.
        try {
            qmtest::scalar(settings, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
            present.append(table);
        } catch (const qm::Error&) {
        }
    }
    return present;
}

} // namespace setuptest
