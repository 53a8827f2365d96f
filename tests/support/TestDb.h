#pragma once

// Scratch databases of either backend for tests, and an independent reader to
// check what a test wrote.
//
// SQLite always runs. PostgreSQL runs when QUILLMERE_TEST_PG holds a libpq keyword
// string ("host=… port=… user=… dbname=…") naming a server where that role may
// create databases; each test gets a database of its own there. When the variable
// is unset the PostgreSQL cases skip, or fail when QUILLMERE_REQUIRE_PG=1 (CI).

#include "data/Connection.h"
#include "data/Error.h"
#include "data/Settings.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace qmtest {

enum class Db
{
    SQLite,
    PostgreSQL
};

// Case name suffix of a backend parameter: "SQLite" or "PostgreSQL".
std::string dbName(const testing::TestParamInfo<Db>& info);
// The same name in GoogleTest's output.
void PrintTo(Db db, std::ostream* os);

// The server named by QUILLMERE_TEST_PG as connection settings (Provider PostgreSQL,
// Data Source "host:port" where host may be a socket folder, Initial Catalog the
// database, User ID the role, Password when given); empty when the variable is unset.
std::optional<qm::ConnectionSettings> pgServerSettings();

// True when QUILLMERE_REQUIRE_PG=1: an unavailable backend fails instead of skipping.
bool backendRequired();

// A fresh, empty database of one backend, removed afterwards.
// SQLite: <temporary folder>/scratch.db (Data Source the folder, Initial Catalog
// "scratch"); the file is not created until touch().
// PostgreSQL: a database qmt_<random> owned by the test role, dropped (forcing
// out any connection left) in the destructor.
class ScratchDatabase
{
public:
    explicit ScratchDatabase(Db db);
    virtual ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    Db db() const { return m_db; }
    // False when the backend is not configured for this run (a skip, see above).
    bool available() const { return m_unavailable.isEmpty() && m_failure.isEmpty(); }
    QString unavailableReason() const { return m_unavailable; }
    // Non-empty when the backend is configured but preparing the database failed.
    QString setupFailure() const { return m_failure; }
    const qm::ConnectionSettings& settings() const { return m_settings; }
    // The SQLite file (empty for PostgreSQL).
    QString filePath() const;

    // Creates the SQLite file, empty, so that opening may be attempted; no-op for PostgreSQL.
    void touch();

protected:
    void fail(const QString& why) { m_failure = why; }

private:
    Db m_db;
    qm::ConnectionSettings m_settings;
    QString m_unavailable;
    QString m_failure;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<qm::ConnectionSettings> m_server; // PostgreSQL: where to drop the database
    QString m_pgName;
};

// A scratch database with the schema created by qm::createSchema and an open
// connection, opened through the program's normal path (qm::Connection::open).
class PreparedDatabase : public ScratchDatabase
{
public:
    explicit PreparedDatabase(Db db);
    qm::Connection& conn() { return m_conn; }

private:
    qm::Connection m_conn;
};

// A prepared database filled by `fill`, or null when the backend is not configured
// or preparing it failed (for benchmarks, which measure what is there and skip the rest).
std::unique_ptr<PreparedDatabase> preparedIfAvailable(Db db, const std::function<void(qm::Connection&)>& fill);

// Runs one statement on a connection of its own and returns the first column of
// the first row (an invalid QVariant when there is no row). For checking what the
// code under test wrote, independently of the connection it wrote through.
QVariant scalar(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params = {});
// All rows of a statement on a connection of its own.
QList<QVariantList> rows(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params = {});
// Runs a statement on a connection of its own (to put rows in place, or to act as
// a second user).
void execute(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params = {});

// A row's values joined by "|", a null shown as "<null>"; and every row of a
// statement (on a connection of its own) so joined, for comparing with a table of
// expected rows.
QString joined(const QVariantList& row);
QStringList joinedRows(const qm::ConnectionSettings& settings, const QString& sql, const QVariantList& params = {});

// Fixture of a backend-parameterised test that works on a prepared database:
// SetUp creates it (or skips, see QMTEST_REQUIRE_DB), TearDown removes it.
class PreparedDatabaseTest : public testing::TestWithParam<Db>
{
protected:
    void SetUp() override;
    void TearDown() override { m_db.reset(); }

    PreparedDatabase& database() { return *m_db; }
    qm::Connection& conn() { return m_db->conn(); }
    const qm::ConnectionSettings& settings() const { return m_db->settings(); }

private:
    std::unique_ptr<PreparedDatabase> m_db;
};

// Sets (or, with std::nullopt, unsets) an environment variable for a scope.
class ScopedEnv final
{
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// The permission bits of `path` in octal ("0600", "0755", ...); "missing" when it does not exist.
QString octalMode(const QString& path);

// Sets the process umask for a scope; programs started meanwhile inherit it.
class ScopedUmask final
{
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned m_old;
};

} // namespace qmtest

// Readable failure output for the Qt and Quillmere types that tests compare.
void PrintTo(const QString& text, std::ostream* os);
void PrintTo(const QVariant& value, std::ostream* os);
namespace qm {
void PrintTo(ErrorCode code, std::ostream* os);
}

// Expects `statement` to raise qm::Error with code `expected` (a qm::ErrorCode).
#define EXPECT_QM_ERROR(statement, expected)                                                                           \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "expected qm::Error from: " #statement;                                                   \
        } catch (const qm::Error& qmtestError) {                                                                       \
            EXPECT_EQ(qmtestError.code(), (expected)) << qmtestError.detail().toStdString();                           \
        }                                                                                                              \
    } while (false)

// At the top of every backend-parameterised test (or in SetUp): skips when the
// backend is not configured (fails instead when QUILLMERE_REQUIRE_PG=1) and fails
// when preparing the database failed.
#define QMTEST_REQUIRE_DB(database)                                                                                    \
    do {                                                                                                               \
        if (!(database).setupFailure().isEmpty())                                                                      \
            GTEST_FAIL() << "database set-up failed: " << (database).setupFailure().toStdString();                     \
        if (!(database).available()) {                                                                                 \
            if (::qmtest::backendRequired())                                                                           \
                GTEST_FAIL() << "backend required but unavailable: " << (database).unavailableReason().toStdString();  \
            GTEST_SKIP() << (database).unavailableReason().toStdString();                                              \
        }                                                                                                              \
    } while (false)
