// Connection settings: the connection string's joining rule, the hand-written
// settings file, the environment overrides and the SQLite file they name.

#include "Settings.h"
#include "TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using qm::ConnectionSettings;
using qmtest::ScopedEnv;

namespace {

const char* const kOverrides[] = {"QUILLMERE_PROVIDER", "QUILLMERE_DATA_SOURCE", "QUILLMERE_INITIAL_CATALOG",
                                  "QUILLMERE_USER_ID", "QUILLMERE_PASSWORD"};

TEST(ConnectionString, JoinsKeywordsAndAddsAPasswordOnlyWhenSet)
{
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
        s.password = c.password;
        EXPECT_EQ(qm::connectionString(s), QString::fromUtf8(c.expected));
    }
}

TEST(ConnectionString, RedactedFormNeverHoldsThePassword)
{
    for (const char* password : {"Secr3t!", "pw; Password=visible", "密码", "sa"}) {
        SCOPED_TRACE(password);
        ConnectionSettings s;
        s.userId = QStringLiteral("clerk");
        s.password = QString::fromUtf8(password);
        const QString redacted = qm::redactedConnectionString(s);
        EXPECT_FALSE(redacted.contains(*s.password)) << redacted.toStdString();
        EXPECT_TRUE(redacted.endsWith(QStringLiteral("; Password=***")));
    }
    EXPECT_FALSE(qm::redactedConnectionString(ConnectionSettings{}).contains(QStringLiteral("Password")));
}

class SettingsFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : kOverrides)
            m_env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }

    QString write(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("quillmere.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

TEST_F(SettingsFileTest, ReadsHandWrittenFiles)
{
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
        EXPECT_TRUE(s.readable);
        EXPECT_EQ(s.provider, c.expected.provider);
        EXPECT_EQ(s.dataSource, c.expected.dataSource);
        EXPECT_EQ(s.initialCatalog, c.expected.initialCatalog);
        EXPECT_EQ(s.userId, c.expected.userId);
        EXPECT_EQ(s.password, c.expected.password);
    }
}

TEST_F(SettingsFileTest, EnvironmentOverridesTheFile)
{
    ScopedEnv config("QUILLMERE_CONFIG",
                     QFile::encodeName(write("[Database]\nProvider=SQLite\nData Source=/srv/a\nInitial Catalog=A\n"
                                             "User ID=u\nPassword=filepw\n")));
    ScopedEnv provider("QUILLMERE_PROVIDER", "PostgreSQL");
    ScopedEnv source("QUILLMERE_DATA_SOURCE", "db:5432");
    ScopedEnv catalog("QUILLMERE_INITIAL_CATALOG", "B");
    ScopedEnv user("QUILLMERE_USER_ID", "v");
    ScopedEnv password("QUILLMERE_PASSWORD", "");
    const ConnectionSettings s = qm::loadSettings();
    EXPECT_EQ(qm::connectionString(s),
              QStringLiteral("Provider=PostgreSQL; Data Source=db:5432; Initial Catalog=B; User ID=v; Password="));
}

TEST_F(SettingsFileTest, DefaultsWithoutAFile)
{
    ScopedEnv config("QUILLMERE_CONFIG", std::nullopt);
    ASSERT_FALSE(QFile::exists(qm::settingsFilePath()));
    const ConnectionSettings s = qm::loadSettings();
    EXPECT_TRUE(s.readable);
    EXPECT_EQ(qm::connectionString(s),
              QStringLiteral("Provider=SQLite; Data Source=.; Initial Catalog=Quillmere; User ID=sa"));
}

TEST(SqliteFilePath, NamesTheFileInTheFolder)
{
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

} // namespace
