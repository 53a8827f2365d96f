#pragma once

#include "data/Settings.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <deque>
#include <optional>

namespace qm {

enum class Backend
{
    SQLite,
    PostgreSQL
};

// Why this process could not write the SQLite database `file` (the file, its -wal
// or -shm, or the folder they are made in), or empty. The program refuses such a
// database at the start: SQLite would open it read-only and fail at the first save.
QString sqliteReadOnlyReason(const QString& file);

// The one database connection of a session. Every result set is a client-side
// copy read through it; statements run one at a time on the calling thread.
// Every failure is raised as qm::Error.
class Connection final
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setSettings(const ConnectionSettings& settings) { m_settings = settings; }
    const ConnectionSettings& settings() const { return m_settings; }
    QString connectionString() const { return qm::connectionString(m_settings); }

    // Opens the database the settings name and checks that it holds the tables.
    // Never creates a database file. Fails with ErrorCode::ConnectionFailed.
    void open();
    // Opens without checking for the tables (for the set-up tool, which creates them).
    void openForSetup();
    // Opens for looking only: nothing is checked and nothing is written, so a file that
    // is not (yet) a Quillmere database stays exactly as it was. SQLite opens the file
    // read-only and makes no file beside it; a PostgreSQL session is read-only.
    void openReadOnly();
    bool isOpen() const;
    void close();

    Backend backend() const { return m_backend; }
    QSqlDatabase database() const;

    // The user number the change log records for the changes made through this
    // connection: set once at the login (the set-up tool sets its own), kept across
    // reopening, empty until set.
    void setActingUser(const QString& userNo) { m_actingUser = userNo; }
    const QString& actingUser() const { return m_actingUser; }
    QString name() const { return m_name; }

    // Runs a statement that returns no rows; every value is bound. Returns how many
    // rows it changed. On PostgreSQL a binary value (QByteArray) travels as its bytes.
    qint64 execute(const QString& sql, const QVariantList& params = {});
    // Runs a statement and returns the active query, positioned before the first row.
    QSqlQuery query(const QString& sql, const QVariantList& params = {}, bool forwardOnly = true);

    // All rows of a query, row after row, `fields` values each; a null value is an
    // invalid QVariant.
    struct Rows
    {
        QStringList fields;
        std::deque<QVariant> cells;
        qsizetype count = 0;
    };
    // The rows of a query whose columns include a binary one, read on PostgreSQL with
    // every binary value in pieces: the driver would read a whole value as escaped text
    // of twice its size and decode it from there, holding it several times over; in
    // pieces it is held about once. Nothing when the query is to be read through
    // query() as it is: on SQLite (which hands binary values over as they are) and for
    // a query without a binary column.
    std::optional<Rows> binaryRows(const QString& sql, const QVariantList& params = {});

    // On SQLite a transaction takes the database's write lock at its start, so the
    // checks made inside it still hold when it writes (one writer at a time).
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const { return m_inTransaction; }

    // Inside a transaction: whether the row of `table` whose `keyColumn` is `key`
    // exists, and a lock on it until the transaction ends. Share lets other
    // transactions share it (inserting beneath the same parent); Update excludes
    // them (deleting the row). A delete and an insert beneath the same row thus
    // never both succeed: the later one waits and then sees the other's result.
    // Table and column names come from the program, never from input.
    enum class RowLock
    {
        Share,
        Update
    };
    bool lockRow(const QString& table, const QString& keyColumn, const QVariant& key, RowLock lock);

    // A condition on `column` true for every row whose text equals the one bound
    // value (one "?") without regard to letter case, perhaps for a few more: the
    // caller compares foldCase() of what it reads to be exact.
    QString caseInsensitiveMatch(const QString& column) const;

    // A LIKE test of `column` against one bound pattern ("?") in which only "%" and "_"
    // are wildcards: every other character, a backslash included, stands for itself.
    QString likeMatch(const QString& column) const;

    // A test that `column` is one of a list of texts bound as one value: the JSON
    // array of textList(), so a list of any length takes one parameter.
    QString inTextList(const QString& column) const;
    static QString textList(const QStringList& texts);

    // `expression` ordered by the Chinese (pinyin) text order of this backend.
    QString orderByText(const QString& expression) const;

    // Raises the qm::Error that matches a failed driver call.
    [[noreturn]] void raise(const QSqlError& error, const QString& what) const;

private:
    enum class Mode
    {
        Checked,
        Setup,
        ReadOnly
    };
    void openDatabase(Mode mode);

    ConnectionSettings m_settings;
    QString m_name;
    Backend m_backend = Backend::SQLite;
    bool m_inTransaction = false;
    QString m_actingUser;
};

} // namespace qm
