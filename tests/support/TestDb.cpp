/*
 * Gives each test a database of its own on SQLite or PostgreSQL, and lets it check or change the
 * rows over connections separate from the one under test. The constructors do not throw a
 * qm::Error but keep its text, and the fixture's SetUp turns that text into a skip or a failure,
 * so nothing may use the connection before that check. PostgreSQL databases are created and
 * dropped over a short-lived connection to the database named in the server settings. Scope guards
 * for the environment and the umask and printers for test output complete the set.
 */
#include "support/TestDb.h"

#include "data/Error.h"
#include "data/Schema.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sys/stat.h>

namespace qmtest {

namespace {

// Parses a libpq keyword string: keyword = value pairs separated by white space,
// values either bare or single-quoted, with backslash escaping ' and \.
QHash<QString, QString> parseKeywords(const QString& text)
{
    // Traced: "host=db port = 5433 password='a b'" gives host "db", port "5433" and password "a
    // b". When a keyword comes twice the later value wins, because insert replaces.
    QHash<QString, QString> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && text.at(i).isSpace())
            ++i;
    };
    while (true) {
        skipSpace();
        if (i >= n)
            break;
        QString key;
        while (i < n && text.at(i) != QLatin1Char('=') && !text.at(i).isSpace())
            key += text.at(i++);
        skipSpace();
        if (i >= n || text.at(i) != QLatin1Char('='))
            break; // malformed: keep what was read
        ++i;
        skipSpace();
        QString value;
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            ++i;
            while (i < n && text.at(i) != QLatin1Char('\'')) {
                // The backslash is dropped and the character after it taken literally, so an
                // escaped quote does not end the value. A backslash at the very end has nothing to
                // escape and is kept.
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text.at(i++);
            }
            // Without a closing quote this moves i to n + 1, which the i < n and i >= n tests
            // still treat as the end.
            ++i; // closing quote
        } else {
            while (i < n && !text.at(i).isSpace()) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text.at(i++);
            }
        }
        out.insert(key, value);
    }
    return out;
}

// The number is padded to 16 hexadecimal digits, so 255 gives qmt_00000000000000ff. The lower-case
// letters, digits and underscore let the name stand unquoted in SQL.
QString randomDatabaseName()
{
    return QStringLiteral("qmt_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

std::string dbName(const testing::TestParamInfo<Db>& info)
{
    return info.param == Db::SQLite ? "SQLite" : "PostgreSQL";
}

void PrintTo(Db db, std::ostream* os)
{
    *os << (db == Db::SQLite ? "SQLite" : "PostgreSQL");
}

std::optional<qm::ConnectionSettings> pgServerSettings()
{
    const QString text = qEnvironmentVariable("QUILLMERE_TEST_PG").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QHash<QString, QString> kw = parseKeywords(text);
    qm::ConnectionSettings s;
    s.provider = QStringLiteral("PostgreSQL");
    QString host = kw.value(QStringLiteral("host"));
    // host wins over hostaddr, and an empty value counts as absent for both.
    if (host.isEmpty())
        host = kw.value(QStringLiteral("hostaddr"));
    if (host.isEmpty())
        host = QStringLiteral("."); // libpq's default socket folder
    const QString port = kw.value(QStringLiteral("port"));
    // An IPv6 address takes brackets before a port.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('/')) && !port.isEmpty())
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // Host db with port 5433 gives db:5433, ::1 gives [::1]:5433 and the socket folder /tmp gives
    // /tmp:5433. Without a port the host stands alone, so ::1 then stays without brackets.
    s.dataSource = port.isEmpty() ? host : host + QLatin1Char(':') + port;
    s.initialCatalog = kw.value(QStringLiteral("dbname"), QStringLiteral("postgres"));
    // The default applies only when the keyword is absent; user='' stays an empty user.
    s.userId = kw.value(QStringLiteral("user"), qEnvironmentVariable("USER"));
    if (kw.contains(QStringLiteral("password")))
        s.password = kw.value(QStringLiteral("password"));
    return s;
}

bool backendRequired()
{
    // Only the exact value "1" counts; "true" or "yes" leaves the backend optional.
    return qEnvironmentVariable("QUILLMERE_REQUIRE_PG") == QLatin1String("1");
}

ScratchDatabase::ScratchDatabase(Db db) : m_db(db)
{
    // Only the folder is made here. The settings already point at the later file, so touch() must
    // run before anything that expects it to exist.
    if (db == Db::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            fail(QStringLiteral("cannot create a temporary folder: ") + m_dir->errorString());
            return;
        }
        m_settings.provider = QStringLiteral("SQLite");
        m_settings.dataSource = m_dir->path();
        m_settings.initialCatalog = QStringLiteral("scratch");
        return;
    }

    const auto server = pgServerSettings();
    if (!server) {
        // Recorded as unavailable and not through fail(), because QMTEST_REQUIRE_DB skips for the
        // first and fails for the second.
        m_unavailable = QStringLiteral("QUILLMERE_TEST_PG names no PostgreSQL server");
        return;
    }
    const QString name = randomDatabaseName();
    try {
        qm::Connection admin;
        admin.setSettings(*server);
        admin.openForSetup();
        // A database name cannot be a bound value; this one is made of [a-z0-9_] only.
        admin.execute(QStringLiteral("CREATE DATABASE ") + name);
    } catch (const qm::Error& e) {
        fail(QStringLiteral("cannot create %1 on the test server: %2").arg(name, e.detail()));
        return;
    }
    // Set only once CREATE DATABASE has succeeded, since the destructor takes a filled m_server as
    // the sign that there is a database to drop.
    m_server = server;
    m_pgName = name;
    m_settings = *server;
    m_settings.initialCatalog = name;
}

ScratchDatabase::~ScratchDatabase()
{
    // Covers SQLite, whose folder QTemporaryDir removes, as well as a missing server and a failed
    // creation. For a PreparedDatabase, m_conn is already destroyed here, because derived members
    // go before the base destructor runs.
    if (!m_server)
        return;
    try {
        qm::Connection admin;
        admin.setSettings(*m_server);
        admin.openForSetup();
        // Sessions a test left open are ended first. DROP ... WITH (FORCE) is not used:
        // it fails when an autovacuum worker happens to be in the database, which a
        // plain DROP ends by itself.
        admin.execute(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                                     "WHERE datname = ? AND pid <> pg_backend_pid() AND usename = current_user"),
                      {m_pgName});
        // IF EXISTS keeps a test that dropped its own database from failing here.
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_pgName));
    } catch (const qm::Error& e) {
        // Reported as a test failure because an exception leaving a destructor would end the whole
        // process.
        ADD_FAILURE() << "cannot drop " << m_pgName.toStdString() << ": " << e.detail().toStdString();
    }
}

QString ScratchDatabase::filePath() const
{
    return m_db == Db::SQLite && m_dir ? qm::sqliteFilePath(m_settings) : QString();
}

void ScratchDatabase::touch()
{
    if (m_db != Db::SQLite || !m_dir)
        return;
    // Append keeps WriteOnly from truncating, so calling this on a database already in use leaves
    // its content alone.
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        fail(QStringLiteral("cannot create ") + filePath());
}

PreparedDatabase::PreparedDatabase(Db db) : ScratchDatabase(db)
{
    // Also false after a failed creation, when m_settings was never filled in.
    if (!available())
        return;
    touch();
    try {
        m_conn.setSettings(settings());
        m_conn.openForSetup();
        qm::createSchema(m_conn);
        // Reopen the way the program does, which also checks that the tables are there.
        m_conn.close();
        m_conn.open();
    } catch (const qm::Error& e) {
        fail(QStringLiteral("preparing the schema failed: %1 (%2)").arg(e.message(), e.detail()));
    }
}

std::unique_ptr<PreparedDatabase> preparedIfAvailable(Db db, const std::function<void(qm::Connection&)>& fill)
{
    auto d = std::make_unique<PreparedDatabase>(db);
    // Returning null destroys d, so a database whose schema could not be made is dropped at once.
    if (!d->available() || !d->setupFailure().isEmpty())
        return nullptr;
    fill(d->conn());
    return d;
}

QList<QVariantList> rows(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params)
{
    qm::Connection conn;
    conn.setSettings(settings);
    conn.openForSetup();
    QList<QVariantList> out;
    {
        // The block ends the query before the connection it runs on is destroyed.
        QSqlQuery q = conn.query(sql, params);
        const int n = q.record().count();
        while (q.next()) {
            QVariantList row;
            // Drivers may return a null with the column's type; a plain QVariant() lets expected
            // values be written the same way for both backends.
            for (int i = 0; i < n; ++i)
                row.append(q.isNull(i) ? QVariant() : q.value(i));
            out.append(row);
        }
    }
    return out;
}

QVariant scalar(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params)
{
    const QList<QVariantList> all = rows(settings, sql, params);
    // A null in the first cell also comes back invalid, so this result cannot tell it from a
    // missing row.
    return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
}

void execute(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params)
{
    qm::Connection conn;
    conn.setSettings(settings);
    conn.openForSetup();
    conn.execute(sql, params);
}

void PreparedDatabaseTest::SetUp()
{
    m_db = std::make_unique<PreparedDatabase>(GetParam());
    // The macro returns from this function only. A derived SetUp must therefore test IsSkipped()
    // and HasFatalFailure() itself before it goes on.
    QMTEST_REQUIRE_DB(*m_db);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value) : m_name(name)
{
    // An empty m_old means the variable was unset, which differs from set to empty; the destructor
    // restores either state.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

QString octalMode(const QString& path)
{
    struct stat st = {};
    // Any stat failure ends here, so a path inside a folder that may not be searched reads as
    // "missing" too.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    // The mask drops the file type but keeps the set-ID and sticky bits. Mode 7 is padded to
    // "0007", and a sticky folder open to all gives "01777".
    return QStringLiteral("0%1").arg(st.st_mode & 07777, 3, 8, QLatin1Char('0'));
}

// umask() returns the former mask while setting the new one, so one call both saves and changes
// it. The mask belongs to the whole process, other threads included.
ScopedUmask::ScopedUmask(unsigned mask) : m_old(::umask(mode_t(mask))) {}

ScopedUmask::~ScopedUmask()
{
    ::umask(mode_t(m_old));
}

QString joined(const QVariantList& row)
{
    // The values 1, null and "a" give "1|<null>|a"; an empty string leaves its cell blank, which
    // keeps it distinct from a null.
    QStringList cells;
    for (const QVariant& v : row)
        cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return cells.join(QLatin1Char('|'));
}

QStringList joinedRows(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params)
{
    QStringList out;
    for (const QVariantList& r : rows(settings, sql, params))
        out << joined(r);
    return out;
}

} // namespace qmtest

void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const QVariant& value, std::ostream* os)
{
    // An invalid QVariant has a null typeName(), which must not be streamed.
    if (!value.isValid())
        *os << "QVariant()";
    else
        *os << "QVariant(" << value.typeName() << ", " << value.toString().toStdString() << ")";
}

void qm::PrintTo(ErrorCode code, std::ostream* os)
{
    *os << "ErrorCode " << int(code);
}
