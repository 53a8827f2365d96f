// Connection settings: the connection string's joining rule, the hand-written
// settings file, the environment overrides and the SQLite file they name.

#include "data/Settings.h"
#include "data/Log.h"
#include "data/Schema.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using qm::ConnectionSettings;
using qmtest::ScopedEnv;

namespace {

// Follows connection settings from text to use: joining and redacting the connection string,
// parsing a settings file, laying the environment over it, and deriving an SQLite path or a
// PostgreSQL address. The file tests share a fixture that unsets the override variables listed
// here and writes the file into a temporary folder. loadSettings takes no argument, so
// QUILLMERE_CONFIG has to name the file before the call. Two tests go on to open a connection and
// expect a refusal.
const char* const kOverrides[] = {"QUILLMERE_PROVIDER", "QUILLMERE_DATA_SOURCE", "QUILLMERE_INITIAL_CATALOG",
                                  "QUILLMERE_USER_ID", "QUILLMERE_PASSWORD"};

TEST(ConnectionString, JoinsKeywordsAndAddsAPasswordOnlyWhenSet)
{
    // An unset password and an empty one are different settings: nullopt leaves the keyword out,
    // while "" still writes "; Password=" with nothing after it.
    const struct
    {
        std::optional<QString> password;
        const char* expected;
    } cases[] = {
        {std::nullopt, "Provider=SQLite; Data Source=.; Initial Catalog=Quillmere; User ID=sa"},
        {QStringLiteral("x"), "Provider=SQLite; Data Source=.; Initial Catalog=Quillmere; User ID=sa; Password=x"},
        {QStringLiteral(""), "Provider=SQLite; Data Source=.; Initial Catalog=Quillmere; User ID=sa; Password="},
    };
    for (const auto& c : cases) {
        ConnectionSettings s;
        // The other fields keep their defaults, so the expected strings pin those defaults as
        // well.
        s.password = c.password;
        EXPECT_EQ(qm::connectionString(s), QString::fromUtf8(c.expected));
    }
}

TEST(ConnectionString, RedactedFormNeverHoldsThePassword)
{
    // The second password imitates the string's own syntax: a redaction that cut the joined text
    // at the next semicolon would leave "visible" behind.
    for (const char* password : {"Secr3t!", "pw; Password=visible", "密码", "sa"}) {
        SCOPED_TRACE(password);
        ConnectionSettings s;
        // The default user is "sa", which is also one of the passwords; left in place, "User
        // ID=sa" would trip the contains check below.
        s.userId = QStringLiteral("clerk");
        s.password = QString::fromUtf8(password);
        const QString redacted = qm::redactedConnectionString(s);
        EXPECT_FALSE(redacted.contains(*s.password)) << redacted.toStdString();
        EXPECT_TRUE(redacted.endsWith(QStringLiteral("; Password=***")));
    }
    // With no password there is nothing to mask, so the keyword is missing altogether rather than
    // shown as ***.
    EXPECT_FALSE(qm::redactedConnectionString(ConnectionSettings{}).contains(QStringLiteral("Password")));
}

class SettingsFileTest : public testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a usable
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A variable left over from the developer's shell would win over the file and change the
        // expected values.
        for (const char* name : kOverrides)
            m_env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }

    // Replaces the one settings file of this test and returns its path. The name is fixed, so a
    // path from an earlier call then leads to the new content. The file is closed on return, which
    // flushes it before loadSettings reads it.
    QString write(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("quillmere.ini"));
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
    // Held by the fixture so that the scopes outlast SetUp and cover the test body.
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(SettingsFileTest, ReadsHandWrittenFiles)
{
    // Keys a file leaves out keep their defaults. Values are taken literally: the password ending
    // in a backslash and an n keeps both characters, and its comma, semicolon and # neither split
    // nor end it. Only enclosing quotes go, so "my host" loses its pair. Group and key names match
    // in any letter case, and keys of other groups are ignored, which is why Provider=Nonsense
    // under [General] leaves SQLite.
    const struct
    {
        const char* what;
        QByteArray content;
        ConnectionSettings expected;
    } cases[] = {
        {"all five keys",
         "[Database]\nProvider=PostgreSQL\nData Source=db.college.local:5433\nInitial Catalog=Records\n"
         "User ID=clerk\nPassword=pw\n",
         {"PostgreSQL", "db.college.local:5433", "Records", "clerk", QStringLiteral("pw")}},
        {"Windows editor: BOM, CRLF, spaces around =, a folder with backslashes",
         "\xEF\xBB\xBF[Database]\r\nData Source = D:\\Quillmere\\\xE6\x95\xB0\xE6\x8D\xAE\r\nInitial Catalog = "
         "Quillmere\r\n",
         {"SQLite", "D:\\Quillmere\\数据", "Quillmere", "sa", std::nullopt}},
        {"password with list, comment and quote characters",
         "[Database]\nPassword=a,b;c#d\"e\\n\n",
         {"SQLite", ".", "Quillmere", "sa", QStringLiteral("a,b;c#d\"e\\n")}},
        {"quoted value, comments, other groups, keys in other letter case",
         "; settings\n[General]\nProvider=Nonsense\n[database]\n# the server\ndata source=\"my host\"\n"
         "USER ID=Admin\n[Other]\nUser ID=ignored\n",
         {"SQLite", "my host", "Quillmere", "Admin", std::nullopt}},
        {"empty file", "", ConnectionSettings{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv config("QUILLMERE_CONFIG", QFile::encodeName(write(c.content)));
        const ConnectionSettings s = qm::loadSettings();
        // The empty file expects nothing but defaults, so this flag is what shows that it was
        // accepted.
        EXPECT_TRUE(s.readable);
        EXPECT_EQ(s.provider, c.expected.provider);
        EXPECT_EQ(s.dataSource, c.expected.dataSource);
        EXPECT_EQ(s.initialCatalog, c.expected.initialCatalog);
        EXPECT_EQ(s.userId, c.expected.userId);
        EXPECT_EQ(s.password, c.expected.password);
    }
}

TEST_F(SettingsFileTest, RefusesFilesThatAreNotSettings)
{
    // The detail depends on the problem: the key as written for UnknownKey, the line number
    // counted from 1 for BadLine, nothing for NotText. Comment lines count too, so "[Database"
    // after "; settings" is reported as 2. A malformed line is refused even in a group whose keys
    // are ignored. The UTF-16 bytes need an explicit length, as a C string would end at its first
    // NUL.
    const struct
    {
        const char* what;
        QByteArray content;
        qm::SettingsProblem problem;
        const char* detail;
    } cases[] = {
        {"misspelled key", "[Database]\nProvdier=PostgreSQL\nData Source=db:5432\n", qm::SettingsProblem::UnknownKey,
         "Provdier"},
        {"key of another program", "[database]\nServer = db\n", qm::SettingsProblem::UnknownKey, "Server"},
        {"saved as UTF-16", QByteArray("\xFF\xFE[\0D\0a\0t\0a\0b\0a\0s\0e\0]\0", 20), qm::SettingsProblem::NotText, ""},
        {"saved in GBK", "[Database]\nData Source=D:\\\xca\xfd\xbe\xdd\n", qm::SettingsProblem::NotText, ""},
        {"line without =", "[Database]\nProvider PostgreSQL\n", qm::SettingsProblem::BadLine, "2"},
        {"unclosed group", "; settings\n[Database\nProvider=PostgreSQL\n", qm::SettingsProblem::BadLine, "2"},
        {"empty key", "[Other]\n=x\n", qm::SettingsProblem::BadLine, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(c.content);
        ScopedEnv config("QUILLMERE_CONFIG", QFile::encodeName(path));
        // The environment overriding every setting does not make the file usable.
        ScopedEnv provider("QUILLMERE_PROVIDER", "SQLite");
        const ConnectionSettings s = qm::loadSettings();
        EXPECT_FALSE(s.readable);
        EXPECT_EQ(s.problem, c.problem);
        EXPECT_EQ(s.problemDetail, QString::fromLatin1(c.detail));
        EXPECT_TRUE(qm::settingsProblemText(s).contains(path));
    }
}

// A misspelled key never opens the default database in its place; the log names the file and the key.
TEST_F(SettingsFileTest, OpeningWithAnUnusableFileFailsAndLogsWhy)
{
    ConnectionSettings local;
    ASSERT_TRUE(QDir().mkpath(qm::defaultDataFolder()));
    {
        // Puts a working database where the default settings point. Without it, a wrong fallback
        // to the defaults could fail for lack of a file and the test would pass for the wrong
        // reason.
        qm::Connection setup;
        setup.setSettings(local);
        QFile(qm::sqliteFilePath(local)).open(QIODevice::WriteOnly);
        setup.openForSetup();
        qm::createSchema(setup);
    }
    const QString path = write("[Database]\nProvdier=PostgreSQL\n");
    ScopedEnv config("QUILLMERE_CONFIG", QFile::encodeName(path));
    qm::Connection conn;
    // Unusable settings can be handed over without an error; the refusal comes from open().
    conn.setSettings(qm::loadSettings());
    EXPECT_QM_ERROR(conn.open(), qm::ErrorCode::ConnectionFailed);
    EXPECT_FALSE(conn.isOpen());
    QFile log(qm::log::filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Trimming comes first because the text after a final line break is empty: "a\nb\n" would give
    // "" instead of "b".
    const QString last = text.trimmed().section(QLatin1Char('\n'), -1);
    EXPECT_TRUE(last.contains(path) && last.contains(QStringLiteral("\"Provdier\""))) << last.toStdString();
    // The -wal and -shm files are SQLite's companions to the database; all three go, so that later
    // tests do not find this one's database.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(qm::sqliteFilePath(local) + QLatin1String(suffix));
}

TEST_F(SettingsFileTest, EnvironmentOverridesTheFile)
{
    // Every value differs from its override, so one that slipped through from the file would show
    // in the joined string.
    ScopedEnv config("QUILLMERE_CONFIG",
                     QFile::encodeName(write("[Database]\nProvider=SQLite\nData Source=/srv/a\nInitial Catalog=A\n"
                                             "User ID=u\nPassword=filepw\n")));
    ScopedEnv provider("QUILLMERE_PROVIDER", "PostgreSQL");
    ScopedEnv source("QUILLMERE_DATA_SOURCE", "db:5432");
    ScopedEnv catalog("QUILLMERE_INITIAL_CATALOG", "B");
    ScopedEnv user("QUILLMERE_USER_ID", "v");
    // Set but empty still overrides: the result ends in "Password=", neither keeping filepw nor
    // dropping the keyword.
    ScopedEnv password("QUILLMERE_PASSWORD", "");
    const ConnectionSettings s = qm::loadSettings();
    EXPECT_EQ(qm::connectionString(s),
              QStringLiteral("Provider=PostgreSQL; Data Source=db:5432; Initial Catalog=B; User ID=v; Password="));
}

TEST_F(SettingsFileTest, DefaultsWithoutAFile)
{
    ScopedEnv config("QUILLMERE_CONFIG", std::nullopt);
    // A file at the default path would supply values of its own, so the test stops if one exists.
    ASSERT_FALSE(QFile::exists(qm::settingsFilePath()));
    const ConnectionSettings s = qm::loadSettings();
    EXPECT_TRUE(s.readable);
    EXPECT_EQ(qm::connectionString(s),
              QStringLiteral("Provider=SQLite; Data Source=.; Initial Catalog=Quillmere; User ID=sa"));
}

TEST(SqliteFilePath, NamesTheFileInTheFolder)
{
    // Both "." and an empty source mean the default folder. The .db ending is added only when
    // missing in any letter case, so old.DB does not become old.DB.db.
    const struct
    {
        const char* dataSource;
        const char* catalog;
        QString expected;
    } cases[] = {
        {".", "Quillmere", qm::defaultDataFolder() + "/Quillmere.db"},
        {"", "Quillmere", qm::defaultDataFolder() + "/Quillmere.db"},
        {"/srv/records", "学生", QStringLiteral("/srv/records/学生.db")},
        {"/srv/records", "old.DB", QStringLiteral("/srv/records/old.DB")},
    };
    for (const auto& c : cases) {
        ConnectionSettings s;
        s.dataSource = QString::fromUtf8(c.dataSource);
        s.initialCatalog = QString::fromUtf8(c.catalog);
        EXPECT_EQ(qm::sqliteFilePath(s), c.expected);
    }
    EXPECT_TRUE(qm::defaultDataFolder().startsWith(qEnvironmentVariable("XDG_DATA_HOME")))
        << "tests run on private folders";
}

TEST(ServerAddress, TakesThePostgreSqlDataSourceApart)
{
    // A port is split off after a closing bracket or after a lone colon. With several colons and
    // no brackets the text is a bare IPv6 address: 2001:db8::5 must not turn into port 5. A "."
    // stands for no host but may still carry a port.
    const struct
    {
        const char* dataSource;
        const char* host;
        int port; // 0: none given
    } cases[] = {
        {"db.college.local:5432", "db.college.local", 5432},
        {"db.college.local", "db.college.local", 0},
        {"127.0.0.1:55432", "127.0.0.1", 55432},
        {"[::1]:5432", "::1", 5432},
        {"[fe80::1%eth0]:6432", "fe80::1%eth0", 6432},
        {"[2001:db8::5]", "2001:db8::5", 0},
        {"::1", "::1", 0},
        {"2001:db8::5", "2001:db8::5", 0},
        {"/run/postgresql:5433", "/run/postgresql", 5433},
        {"/run/postgresql", "/run/postgresql", 0},
        {".", "", 0},
        {".:5433", "", 5433},
        {"", "", 0},
        // Not an address: passed on whole, for the server lookup to refuse.
        {"[::1", "[::1", 0},
        {"[::1]:x", "[::1]:x", 0},
        {"[::1]5432", "[::1]5432", 0},
        {"db.college.local:x", "db.college.local:x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSource);
        const qm::ServerAddress address = qm::serverAddress(QString::fromUtf8(c.dataSource));
        EXPECT_EQ(address.host, QString::fromUtf8(c.host));
        EXPECT_EQ(address.port.value_or(0), c.port);
    }
}

// The address reaches libpq as an address: nothing listens on port 1, and the
// driver's refusal names the host and port it tried.
TEST(ServerAddress, IPv6AddressesReachTheDriverAsAddresses)
{
    const ScopedEnv pgPort("PGPORT", QByteArray("1")); // the port libpq takes when none is given
    // The first source names its port and the second leaves it to PGPORT; both must end in the
    // same refusal.
    for (const char* dataSource : {"[::1]:1", "::1"}) {
        SCOPED_TRACE(dataSource);
        ConnectionSettings s;
        s.provider = QStringLiteral("PostgreSQL");
        s.dataSource = QString::fromLatin1(dataSource);
        s.initialCatalog = QStringLiteral("quillmere");
        qm::Connection conn;
        conn.setSettings(s);
        // Caught by hand because the error's detail is checked along with its code.
        try {
            conn.open();
            ADD_FAILURE() << "something listens on port 1";
        } catch (const qm::Error& e) {
            EXPECT_EQ(e.code(), qm::ErrorCode::ConnectionFailed);
            EXPECT_TRUE(e.detail().contains(QStringLiteral("\"::1\", port 1"))) << e.detail().toStdString();
        }
    }
}

} // namespace
