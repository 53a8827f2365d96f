#include "data/Connection.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "data/Error.h"
#include "data/FileModes.h"
#include "data/Log.h"
#include "data/PgDirect.h"
#include "data/Schema.h"
#include "data/TextOrder.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

namespace qm {

namespace {

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("quillmere-%1").arg(counter.fetchAndAddRelaxed(1));
}

void bindAll(QSqlQuery& q, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
}

// Why the SQLite database `file` cannot be written by this process, or empty. SQLite
// would open such a database read-only without a word, and the first save would
// fail; the program cannot work read-only, so such a database is refused at the start.
} // namespace

QString sqliteReadOnlyReason(const QString& file)
{
    const QString why = QStringLiteral(" (the program cannot work on a read-only database)");
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString f = file + QLatin1String(suffix);
        if (QFileInfo::exists(f) && !files::canWrite(f))
            return QStringLiteral("database file is read-only for this user: %1").arg(f) + why;
    }
    // The -wal and -shm files are made beside the database.
    const QString folder = QFileInfo(file).absolutePath();
    if (!files::canCreateIn(folder))
        return QStringLiteral("database folder is read-only for this user: %1").arg(folder) + why;
    return {};
}

namespace {

// The name SQLite opens for looking only. While no -wal, -shm or -journal file lies
// beside the database, no connection has it open for writing (a WAL connection keeps
// both files while it is open, a rollback writer its journal), so the file is opened
// as immutable: SQLite then makes no -wal or -shm file beside it. Otherwise the
// plain read-only open reads what the live connection committed to its WAL, and
// creates nothing either, as the files are there already.
QString lookingName(const QString& file, bool& uri)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (QFileInfo::exists(file + QLatin1String(suffix))) {
            uri = false;
            return file;
        }
    }
    uri = true;
    QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    url.setQuery(QStringLiteral("immutable=1"));
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

Connection::Connection() : m_name(nextConnectionName()) {}

Connection::~Connection()
{
    close();
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

void Connection::open()
{
    openDatabase(Mode::Checked);
}

void Connection::openForSetup()
{
    openDatabase(Mode::Setup);
}

void Connection::openReadOnly()
{
    openDatabase(Mode::ReadOnly);
}

void Connection::openDatabase(Mode mode)
{
    close();
    const ConnectionSettings& s = m_settings;
    log::write(log::Level::Info, QStringLiteral("opening %1").arg(redactedConnectionString(s)));
    if (!s.readable)
        throw Error(ErrorCode::ConnectionFailed, settingsProblemText(s));

    QSqlDatabase db;
    if (s.provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0) {
        m_backend = Backend::SQLite;
        const QString path = sqliteFilePath(s);
        const QFileInfo info(path);
        // Opening must never create a database: a missing file is a failed connection.
        if (!info.isFile())
            throw Error(ErrorCode::ConnectionFailed, QStringLiteral("database file missing: %1").arg(path));
        // Looking only needs no writing and changes nothing, not even a mode.
        if (mode != Mode::ReadOnly) {
            const QString readOnly = sqliteReadOnlyReason(path);
            if (!readOnly.isEmpty())
                throw Error(ErrorCode::ConnectionFailed, readOnly);
            // The records are for the user alone, also when a copy or an older run left
            // them readable by others.
            files::makeDatabasePrivate(path);
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        if (mode == Mode::ReadOnly) {
            bool uri = false;
            db.setDatabaseName(lookingName(path, uri));
            db.setConnectOptions(
                uri ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")
                    : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY"));
        } else {
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        }
    } else if (s.provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0) {
        m_backend = Backend::PostgreSQL;
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        const ServerAddress address = serverAddress(s.dataSource);
        if (address.port)
            db.setPort(*address.port);
        if (!address.host.isEmpty())
            db.setHostName(address.host);
        db.setDatabaseName(s.initialCatalog);
        db.setUserName(s.userId);
        if (s.password)
            db.setPassword(*s.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=15"));
    } else {
        throw Error(ErrorCode::ConnectionFailed, QStringLiteral("unknown provider: %1").arg(s.provider));
    }

    if (!db.open()) {
        const QString detail = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw Error(ErrorCode::ConnectionFailed, QStringLiteral("open failed: %1").arg(detail));
    }

    try {
        if (m_backend == Backend::SQLite) {
            registerSqliteTextOrder(db);
        } else {
            // The server's notices ("extension citext already exists, skipping") would be
            // printed by libpq on standard error, in the middle of the programs' output.
            execute(QStringLiteral("SET client_min_messages = warning"));
        }
        // The tables are checked before anything is set that writes to the file, so a
        // file that is not a Quillmere database is left exactly as it was.
        if (mode == Mode::Checked) {
            const QStringList missing = missingTables(*this);
            if (!missing.isEmpty())
                throw Error(ErrorCode::MissingTables, QStringLiteral("missing tables: %1").arg(missing.join(", ")));
        }
        if (mode == Mode::ReadOnly) {
            // SQLite reads the file only when asked; a file that is not a database fails here.
            if (m_backend == Backend::SQLite)
                execute(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            else
                execute(QStringLiteral("SET default_transaction_read_only = on"));
        } else if (m_backend == Backend::SQLite) {
            execute(QStringLiteral("PRAGMA journal_mode=WAL"));
            execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
        }
    } catch (const Error& e) {
        db = QSqlDatabase(); // let go of the handle so that close() can remove the connection
        close();
        throw Error(ErrorCode::ConnectionFailed, QStringLiteral("database not prepared: %1").arg(e.detail()));
    }
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen()) {
            if (m_inTransaction)
                db.rollback();
            db.close();
        }
    }
    m_inTransaction = false;
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery Connection::query(const QString& sql, const QVariantList& params, bool forwardOnly)
{
    if (!isOpen())
        throw Error(ErrorCode::NotConnected, sql);
    QSqlQuery q(database());
    q.setForwardOnly(forwardOnly);
    if (params.isEmpty()) {
        // Nothing to bind: run the text as it is. QPSQL prepares through SQL PREPARE,
        // which accepts only SELECT/INSERT/UPDATE/DELETE/VALUES, so DDL and other
        // utility statements (CREATE, DROP, SET) must not be prepared.
        if (!q.exec(sql))
            raise(q.lastError(), sql);
        return q;
    }
    if (!q.prepare(sql))
        raise(q.lastError(), sql);
    bindAll(q, params);
    if (!q.exec())
        raise(q.lastError(), sql);
    return q;
}

qint64 Connection::execute(const QString& sql, const QVariantList& params)
{
    if (m_backend == Backend::PostgreSQL && pg::bindsBinary(params)) {
        if (const std::optional<qint64> changed = pg::execute(*this, sql, params))
            return *changed;
    }
    return query(sql, params).numRowsAffected();
}

std::optional<Connection::Rows> Connection::binaryRows(const QString& sql, const QVariantList& params)
{
    if (m_backend != Backend::PostgreSQL)
        return std::nullopt;
    return pg::select(*this, sql, params);
}

void Connection::beginTrans()
{
    if (!isOpen())
        throw Error(ErrorCode::NotConnected, QStringLiteral("begin"));
    if (m_backend == Backend::SQLite) {
        // IMMEDIATE: the write lock now, not at the first write, so that two users'
        // check-then-write transactions run one after the other.
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        QSqlDatabase db = database();
        if (!db.transaction())
            raise(db.lastError(), QStringLiteral("begin"));
    }
    m_inTransaction = true;
}

void Connection::commitTrans()
{
    QSqlDatabase db = database();
    if (!m_inTransaction)
        raise(db.lastError(), QStringLiteral("commit"));
    if (!db.commit()) {
        // A refused commit ends the transaction: PostgreSQL has rolled it back already;
        // SQLite keeps it open, so it is rolled back here. Either way nothing of it is
        // stored and the connection is out of it, so that a later write cannot join a
        // transaction that no longer commits.
        const QSqlError error = db.lastError();
        m_inTransaction = false;
        db.rollback();
        raise(error, QStringLiteral("commit"));
    }
    m_inTransaction = false;
}

void Connection::rollbackTrans()
{
    QSqlDatabase db = database();
    const bool was = m_inTransaction;
    m_inTransaction = false;
    if (!was || !db.rollback())
        raise(db.lastError(), QStringLiteral("rollback"));
}

bool Connection::lockRow(const QString& table, const QString& keyColumn, const QVariant& key, RowLock lock)
{
    if (!m_inTransaction)
        throw Error(ErrorCode::Unexpected, QStringLiteral("row lock outside a transaction: %1").arg(table));
    QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyColumn);
    // SQLite's transaction holds the database's write lock already.
    if (m_backend == Backend::PostgreSQL)
        sql += lock == RowLock::Update ? QStringLiteral(" FOR UPDATE") : QStringLiteral(" FOR SHARE");
    QSqlQuery q = query(sql, {key});
    return q.next();
}

QString Connection::caseInsensitiveMatch(const QString& column) const
{
    if (m_backend == Backend::PostgreSQL)
        // lower then upper joins the letters either of them alone keeps apart (σ, ς, Σ);
        // the ICU root collation folds beyond ASCII whatever the database's locale.
        return QStringLiteral(
                   "upper(lower(%1::text COLLATE \"und-x-icu\")) = upper(lower(?::text COLLATE \"und-x-icu\"))")
            .arg(column);
    return QStringLiteral("%1(%2) = %1(?)").arg(QLatin1String(kSqliteFoldFunction), column);
}

QString Connection::likeMatch(const QString& column) const
{
    // PostgreSQL takes the backslash as LIKE's escape character unless told there is
    // none; SQLite has none unless told.
    if (m_backend == Backend::PostgreSQL)
        return column + QStringLiteral(" LIKE ? ESCAPE ''");
    return column + QStringLiteral(" LIKE ?");
}

QString Connection::inTextList(const QString& column) const
{
    if (m_backend == Backend::PostgreSQL)
        return column + QStringLiteral(" IN (SELECT json_array_elements_text(CAST(? AS json)))");
    return column + QStringLiteral(" IN (SELECT value FROM json_each(?))");
}

QString Connection::textList(const QStringList& texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

QString Connection::orderByText(const QString& expression) const
{
    if (m_backend == Backend::PostgreSQL)
        return expression + QStringLiteral(" COLLATE \"zh-x-icu\"");
    return expression + QStringLiteral(" COLLATE ") + QLatin1String(kSqliteTextOrder);
}

void Connection::raise(const QSqlError& error, const QString& what) const
{
    const QString native = error.nativeErrorCode();
    const QString text = error.text();
    const QString detail = QStringLiteral("[%1] %2 | %3").arg(native, text, what);
    ErrorCode code = ErrorCode::StatementFailed;
    if (m_backend == Backend::PostgreSQL) {
        if (native == QLatin1String("23505"))
            code = ErrorCode::UniqueViolation;
        else if (native.startsWith(QLatin1String("23")))
            code = ErrorCode::ConstraintViolation;
        else if (native == QLatin1String("40P01") || native == QLatin1String("55P03"))
            code = ErrorCode::DatabaseBusy;
        else if (native.startsWith(QLatin1String("08")))
            code = ErrorCode::NotConnected;
    } else {
        // SQLite reports the extended result code: 2067 unique, 1555 primary key, 19 constraint family.
        const int rc = native.toInt();
        if (rc == 2067 || rc == 1555 || text.contains(QLatin1String("UNIQUE constraint failed")))
            code = ErrorCode::UniqueViolation;
        else if ((rc & 0xff) == 19)
            code = ErrorCode::ConstraintViolation;
        else if ((rc & 0xff) == 5 || (rc & 0xff) == 6)
            code = ErrorCode::DatabaseBusy;
    }
    throw Error(code, detail);
}

} // namespace qm
