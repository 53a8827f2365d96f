// quillmere-db's command line: help, wrong use, and secrets kept out of its output.

#include "data/Identity.h"
#include "setup/ToolRunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace setuptest;

namespace {

// Runs without settings: help has to work before a database is configured. The three spellings
// must each give the complete text on standard output.
TEST(SetupUsage, HelpDescribesEveryCommandOptionAndSetting)
{
    for (const char* form : {"--help", "-h", "help"}) {
        SCOPED_TRACE(form);
        const ToolRun run = runTool({QString::fromLatin1(form)}, std::nullopt);
        // Checked first, because an exit code means something only after a normal exit.
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        for (const char* word : {"init", "demo", "status", "--password-file", "--students", "--seed",
                                 "QUILLMERE_CONFIG", "QUILLMERE_PROVIDER", "QUILLMERE_DATA_SOURCE",
                                 "QUILLMERE_INITIAL_CATALOG", "QUILLMERE_USER_ID", "QUILLMERE_PASSWORD"})
            EXPECT_TRUE(run.out.contains(QString::fromLatin1(word))) << word;
    }
}

TEST(SetupUsage, VersionPrintsTheProjectsVersion)
{
    const ToolRun run = runTool({QStringLiteral("--version")}, std::nullopt);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // An exact comparison: an additional line or a missing line break fails it, not just a wrong
    // number.
    EXPECT_EQ(run.out, QStringLiteral("quillmere-db ") + qm::identity::version() + QLatin1Char('\n'));
    EXPECT_TRUE(run.err.isEmpty());
    const ToolRun help = runTool({QStringLiteral("--help")}, std::nullopt);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version")));
    // The option takes no companions; one argument too many makes it wrong use, with code 2.
    const ToolRun extra = runTool({QStringLiteral("--version"), QStringLiteral("extra")}, std::nullopt);
    EXPECT_EQ(extra.exitCode, 2);
}

TEST(SetupUsage, WrongUseExitsWithTwo)
{
    // In order: no command, an unknown command, an unknown option, a surplus argument, options
    // that belong to another command (--seed with status, --students with init), a missing value,
    // a repeated option, and values that are missing, not numeric or out of range. 0 and 10001 lie
    // outside the accepted student counts, and -1 is no valid seed. `--students=0` also covers the
    // form with an equals sign.
    const QList<QStringList> cases = {
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("--bogus")},
        {QStringLiteral("status"), QStringLiteral("extra")},
        {QStringLiteral("status"), QStringLiteral("--seed"), QStringLiteral("1")},
        {QStringLiteral("init"), QStringLiteral("--students"), QStringLiteral("3")},
        {QStringLiteral("init"), QStringLiteral("--password-file")},
        {QStringLiteral("init"), QStringLiteral("--password-file"), QStringLiteral("a"),
         QStringLiteral("--password-file"), QStringLiteral("b")},
        {QStringLiteral("demo"), QStringLiteral("--students")},
        {QStringLiteral("demo"), QStringLiteral("--students"), QStringLiteral("abc")},
        {QStringLiteral("demo"), QStringLiteral("--students=0")},
        {QStringLiteral("demo"), QStringLiteral("--students"), QStringLiteral("10001")},
        {QStringLiteral("demo"), QStringLiteral("--seed"), QStringLiteral("-1")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = runTool(args, std::nullopt);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_FALSE(run.err.isEmpty());
        // The complaint belongs on standard error alone, so a script reading standard output gets
        // nothing it could mistake for a result.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(SetupUsage, NeverShowsTheDatabasePassword)
{
    qm::ConnectionSettings unreachable;
    unreachable.provider = QStringLiteral("PostgreSQL");
    // Port 1 on the loopback address normally has no listener, so the connection is refused
    // quickly and without any outside network.
    unreachable.dataSource = QStringLiteral("127.0.0.1:1");
    unreachable.initialCatalog = QStringLiteral("quillmere");
    unreachable.userId = QStringLiteral("quillmere");
    // Must not occur in ordinary output. With "quillmere" as the password, for instance, the
    // program's own name in a message would fail the check.
    unreachable.password = QStringLiteral("Sekrit-PW-42");
    // The same failure has different codes: status reports an unusable database with 2, while init
    // and demo report that their work failed with 1.
    const struct
    {
        QStringList args;
        int code;
    } cases[] = {
        {{QStringLiteral("status")}, 2},
        {{QStringLiteral("init")}, 1},
        {{QStringLiteral("demo")}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun run = runTool(c.args, unreachable);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.code);
        // Without this, a run that printed nothing would pass the password check below without
        // proving anything.
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_FALSE(run.out.contains(*unreachable.password) || run.err.contains(*unreachable.password));
    }
}

// A settings file that is not settings, or names a key [Database] does not have, is
// refused in Chinese with the file and the key: it never means "use the defaults".
TEST(SetupUsage, RefusesAnUnusableSettingsFile)
{
    const struct
    {
        const char* name;
        QByteArray content;
        const char* named; // what the message must name besides the file
    } files[] = {
        {"misspelled key", "[Database]\nProvdier=PostgreSQL\n", "Provdier"},
        {"not UTF-8", "[Database]\nData Source=D:\\\xca\xfd\xbe\xdd\n", "UTF-8"},
        {"a line that is no setting", "[Database]\nProvider PostgreSQL\n", "第 2 行"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("quillmere.ini"));
    for (const auto& f : files) {
        QFile file(path);
        // The cases share one path, so the previous content has to go; otherwise the tail of a
        // longer file could remain behind a shorter one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(f.content);
        file.close();
        // The codes match those for an unreachable database: 2 from status, 1 from the commands
        // that would write.
        for (const auto& [command, code] : {std::pair{"status", 2}, {"init", 1}, {"demo", 1}}) {
            SCOPED_TRACE(std::string(f.name) + ", " + command);
            // With std::nullopt the other overrides stay unset, so the file named here is what the
            // command has to read its settings from.
            const ToolRun run =
                runTool({QString::fromLatin1(command)}, std::nullopt, {}, {{QStringLiteral("QUILLMERE_CONFIG"), path}});
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.exitCode, code);
            EXPECT_TRUE(run.err.contains(QStringLiteral("设置文件"))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(path)) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(f.named))) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        }
    }
}

} // namespace
