#include "backup/BackupStore.h"

#include "backup/TableCopy.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/FileReplace.h"
#include "data/Progress.h"
#include "data/Schema.h"
#include "data/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <optional>

// Resources of a static library must be initialised from the global namespace.
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace qm::backup {

namespace {

const QString kInfoTable = QStringLiteral("QuillmereBackup");
const QString kFormatName = QStringLiteral("Quillmere backup");

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A SQLite database file opened by this code (a backup, or one being written).
class SqliteFile final
{
public:
    SqliteFile(const QString& path, int flags)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
            const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw Error(ErrorCode::FileOpenFailed, QStringLiteral("open %1: %2").arg(path, why));
        }
        sqlite3_extended_result_codes(m_db, 1);
    }
    ~SqliteFile() { sqlite3_close_v2(m_db); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    sqlite3* get() const { return m_db; }
    // Closes, reporting a failure (the last writes of a file happen here).
    void close()
    {
        if (sqlite3_close(m_db) != SQLITE_OK)
            sqliteFailed(m_db, QStringLiteral("close"));
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

qint64 sqliteScalar(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        sqliteFailed(db, sql);
    const int rc = sqlite3_step(stmt);
    const qint64 v = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        sqliteFailed(db, sql);
    return v;
}

qint64 connectionScalar(Connection& conn, const QString& sql)
{
    QSqlQuery q = conn.query(sql);
    return q.next() ? q.value(0).toLongLong() : 0;
}

int keyIndex(const TableShape& shape)
{
    const QString key = keyColumnOf(shape.table);
    for (qsizetype i = 0; i < shape.columns.size(); ++i) {
        if (!key.isEmpty() && shape.columns.at(i).compare(key, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

TableInfo infoOf(const TableShape& shape, const CopyResult& result)
{
    TableInfo info;
    info.table = shape.table;
    info.rows = result.rows;
    for (qsizetype i = 0; i < shape.columns.size(); ++i) {
        if (shape.binary[size_t(i)])
            info.checksums.append({shape.columns.at(i), result.checksums[size_t(i)]});
    }
    return info;
}

// The tables of the program that the backup file holds, in the order of allTableNames().
QList<TableShape> fileShapes(sqlite3* db)
{
    QList<TableShape> shapes;
    for (const QString& table : allTableNames()) {
        TableShape shape = sqliteShape(db, table);
        if (shape.columns.isEmpty())
            continue;
        shape.key = keyIndex(shape);
        shapes.append(shape);
    }
    return shapes;
}

void writeInfo(sqlite3* db, const BackupInfo& info)
{
    sqliteExec(db, QStringLiteral("CREATE TABLE %1 (Item TEXT NOT NULL, TableName TEXT, ColumnName TEXT, "
                                  "Value TEXT NOT NULL)")
                       .arg(kInfoTable));
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (Item, TableName, ColumnName, Value) VALUES (?, ?, ?, ?)")
                               .arg(kInfoTable)
                               .toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        sqliteFailed(db, QStringLiteral("info insert"));
    auto put = [&](const QString& item, const QString& table, const QString& column, const QString& value) {
        const QByteArray fields[4] = {item.toUtf8(), table.toUtf8(), column.toUtf8(), value.toUtf8()};
        for (int i = 0; i < 4; ++i) {
            if (i > 0 && i < 3 && fields[i].isEmpty())
                sqlite3_bind_null(stmt, i + 1);
            else
                sqlite3_bind_text(stmt, i + 1, fields[i].constData(), int(fields[i].size()), SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(stmt);
            sqliteFailed(db, QStringLiteral("info insert"));
        }
    };
    put(QStringLiteral("format"), {}, {}, kFormatName);
    put(QStringLiteral("format_version"), {}, {}, QString::number(info.formatVersion));
    put(QStringLiteral("program_version"), {}, {}, info.programVersion);
    put(QStringLiteral("schema_version"), {}, {}, QString::number(info.schemaVersion));
    put(QStringLiteral("source_backend"), {}, {}, info.sourceBackend);
    put(QStringLiteral("created"), {}, {}, info.created.toString(Qt::ISODate));
    for (const TableInfo& t : info.tables) {
        put(QStringLiteral("rows"), t.table, {}, QString::number(t.rows));
        for (const auto& [column, sum] : t.checksums)
            put(QStringLiteral("checksum"), t.table, column, sum);
    }
    sqlite3_finalize(stmt);
    sqliteExec(db, QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
}

// The SQLite schema of the current version: the nine tables and every upgrade step.
QString schemaScript()
{
    initSchemaResource();
    QString script;
    QStringList resources{QStringLiteral(":/quillmere/sql/schema_sqlite.sql")};
    for (int version = 1; version <= kSchemaVersion; ++version)
        resources << QStringLiteral(":/quillmere/sql/upgrade_%1_sqlite.sql").arg(version);
    for (const QString& resource : resources) {
        QFile file(resource);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(ErrorCode::Unexpected, QStringLiteral("schema resource missing: ") + resource);
        script += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    return script;
}

// The database on `conn` copied page by page into the empty file `temp` with the
// online backup API, inside one read transaction of the connection: a consistent
// snapshot however long the copy takes (others keep writing to the WAL meanwhile),
// and memory flat whatever the size of a value. Steps of a few pages tell the
// progress and hear a cancel.
void snapshotSqlite(Connection& conn, const QString& temp, ProgressSink* progress)
{
    sqlite3* source = sqliteHandle(conn);
    if (!sqlite3_get_autocommit(source))
        throw Error(ErrorCode::TransactionFailed, QStringLiteral("backup inside a transaction"));
    SqliteFile copy(temp, SQLITE_OPEN_READWRITE);
    // The file is the copy's alone until the rename: no journal, no syncs (FileReplace
    // syncs the finished file).
    sqliteExec(copy.get(), QStringLiteral("PRAGMA journal_mode = OFF"));
    sqliteExec(copy.get(), QStringLiteral("PRAGMA synchronous = OFF"));
    // A deferred transaction and a read: the snapshot is taken here and held until
    // the end (the backup API reads within it and leaves it open between steps).
    sqliteExec(source, QStringLiteral("BEGIN DEFERRED"));
    sqlite3_backup* backup = nullptr;
    try {
        sqliteExec(source, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        backup = sqlite3_backup_init(copy.get(), "main", source, "main");
        if (!backup)
            sqliteFailed(copy.get(), QStringLiteral("backup"));
        constexpr int kPages = 1024;
        int rc = SQLITE_OK;
        bool begun = false;
        do {
            rc = sqlite3_backup_step(backup, kPages);
            if (rc != SQLITE_OK && rc != SQLITE_DONE)
                break;
            if (!progress)
                continue;
            const int pages = sqlite3_backup_pagecount(backup);
            if (!begun) {
                progress->begin(QStringLiteral("正在备份数据…"), std::max(1, pages));
                begun = true;
            }
            if (!progress->advance(pages - sqlite3_backup_remaining(backup))) {
                progress->end();
                throw Cancelled();
            }
        } while (rc == SQLITE_OK);
        if (begun)
            progress->end();
        sqlite3_backup* done = backup;
        backup = nullptr;
        if (sqlite3_backup_finish(done) != SQLITE_OK || rc != SQLITE_DONE)
            sqliteFailed(copy.get(), QStringLiteral("backup"));
        sqliteExec(source, QStringLiteral("COMMIT"));
    } catch (...) {
        if (backup)
            sqlite3_backup_finish(backup);
        if (!sqlite3_get_autocommit(source))
            sqlite3_exec(source, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    copy.close();
}

QList<TableInfo> snapshotPostgres(Connection& conn, sqlite3* out, ProgressSink* progress)
{
    sqliteExec(out, schemaScript());
    QList<TableInfo> tables;
    conn.beginTrans();
    try {
        // Every table read in one snapshot: no student without its class, no record
        // without its student, whatever others change meanwhile.
        conn.execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        QList<TableShape> shapes = fileShapes(out);
        qint64 total = 0;
        for (const TableShape& shape : shapes)
            total += connectionScalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(shape.table));
        Meter meter(progress, QStringLiteral("正在备份数据…"), total);
        sqliteExec(out, QStringLiteral("BEGIN"));
        for (const TableShape& shape : shapes) {
            auto reader = connectionReader(conn, shape);
            auto writer = sqliteWriter(out, shape);
            tables.append(infoOf(shape, copyRows(shape, *reader, writer.get(), meter)));
        }
        sqliteExec(out, QStringLiteral("COMMIT"));
        conn.rollbackTrans();
    } catch (...) {
        if (conn.inTransaction())
            conn.rollbackTrans();
        throw;
    }
    return tables;
}

QList<TableInfo> describeFile(const QString& path, sqlite3* db, ProgressSink* progress, const QString& label)
{
    const QList<TableShape> shapes = fileShapes(db);
    const std::vector<CopyResult> results = describeSqliteFile(path, shapes, progress, label);
    QList<TableInfo> tables;
    for (qsizetype i = 0; i < shapes.size(); ++i)
        tables.append(infoOf(shapes.at(i), results[size_t(i)]));
    return tables;
}

QString backendName(Backend backend)
{
    return backend == Backend::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

[[noreturn]] void notABackup(const QString& file, const QString& why = {})
{
    throw Refused(why.isEmpty()
                      ? QStringLiteral("%1 不是 Quillmere 备份文件（未做任何修改）").arg(shown(file))
                      : QStringLiteral("%1 不是 Quillmere 备份文件：%2（未做任何修改）").arg(shown(file), why));
}

quint32 bigEndian(const unsigned char* p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Checks the file's header against its size: a file cut short (a copy broken off,
// a full disk) is told before anything is read from its tables.
void checkHeader(const QString& file)
{
    const QFileInfo fi(file);
    if (!fi.exists())
        throw Refused(QStringLiteral("找不到备份文件：%1").arg(shown(file)));
    if (!fi.isFile())
        notABackup(file, QStringLiteral("不是普通文件"));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Refused(QStringLiteral("无法读取备份文件：%1（%2）").arg(shown(file), f.errorString()));
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        notABackup(file);
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    qint64 pageSize = bigEndian(h + 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const qint64 pages = bigEndian(h + 28, 4);
    const bool countValid = bigEndian(h + 24, 4) == bigEndian(h + 92, 4);
    if (countValid && pages * pageSize > fi.size())
        throw Refused(QStringLiteral("备份文件 %1 不完整：只有 %2 字节，应有 %3 字节（写入或复制时被中断）。"
                                     "未做任何修改")
                          .arg(shown(file))
                          .arg(fi.size())
                          .arg(pages * pageSize));
}

// Opens a backup read-only after checking what it is.
std::unique_ptr<SqliteFile> openBackup(const QString& file, BackupInfo& info)
{
    checkHeader(file);
    auto db = std::make_unique<SqliteFile>(file, SQLITE_OPEN_READONLY);
    try {
        if (sqliteScalar(db->get(), QStringLiteral("PRAGMA application_id")) != kApplicationId)
            notABackup(file, QStringLiteral("这是其他程序的 SQLite 数据库"));
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql =
            QStringLiteral("SELECT Item, TableName, ColumnName, Value FROM %1 ORDER BY rowid").arg(kInfoTable).toUtf8();
        if (sqlite3_prepare_v2(db->get(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            notABackup(file, QStringLiteral("缺少说明表 %1").arg(kInfoTable));
        QString format;
        int rc = SQLITE_OK;
        auto text = [&](int i) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
        };
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const QString item = text(0);
            const QString table = text(1);
            const QString value = text(3);
            if (item == QLatin1String("format"))
                format = value;
            else if (item == QLatin1String("format_version"))
                info.formatVersion = value.toInt();
            else if (item == QLatin1String("program_version"))
                info.programVersion = value;
            else if (item == QLatin1String("schema_version"))
                info.schemaVersion = value.toInt();
            else if (item == QLatin1String("source_backend"))
                info.sourceBackend = value;
            else if (item == QLatin1String("created"))
                info.created = QDateTime::fromString(value, Qt::ISODate);
            else if (item == QLatin1String("rows"))
                info.tables.append(TableInfo{table, value.toLongLong(), {}});
            else if (item == QLatin1String("checksum") && !info.tables.isEmpty() && info.tables.last().table == table)
                info.tables.last().checksums.append({text(2), value});
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            sqliteFailed(db->get(), QStringLiteral("info read"));
        if (format != kFormatName || info.formatVersion < 1)
            notABackup(file, QStringLiteral("说明表不符"));
        if (info.formatVersion > kFormatVersion)
            throw Refused(QStringLiteral("备份文件 %1 的格式版本为 %2，本程序只能读取版本 %3 及以前的备份："
                                         "请用较新版本的 Quillmere 恢复（未做任何修改）")
                              .arg(shown(file))
                              .arg(info.formatVersion)
                              .arg(kFormatVersion));
        const QStringList known = allTableNames();
        for (const TableInfo& t : info.tables) {
            bool found = false;
            for (const QString& k : known)
                found = found || k.compare(t.table, Qt::CaseInsensitive) == 0;
            if (!found)
                throw Refused(QStringLiteral("备份文件 %1 中有本程序不认识的数据表 %2：请用较新版本的 Quillmere "
                                             "恢复（未做任何修改）")
                                  .arg(shown(file), t.table));
        }
    } catch (const Error& e) {
        throw Refused(QStringLiteral("备份文件 %1 已损坏或无法读取（%2）。未做任何修改").arg(shown(file), e.detail()));
    }
    return db;
}

[[noreturn]] void damaged(const QString& file, const QString& why)
{
    throw Refused(QStringLiteral("备份文件 %1 已损坏：%2。未做任何修改").arg(shown(file), why));
}

// Compares what was read with what the backup says; empty when they agree.
QString disagreement(const TableInfo& expected, const TableInfo& found)
{
    if (expected.rows != found.rows)
        return QStringLiteral("表 %1 应有 %2 行，实有 %3 行").arg(expected.table).arg(expected.rows).arg(found.rows);
    for (const auto& [column, sum] : expected.checksums) {
        bool seen = false;
        for (const auto& [c, s] : found.checksums) {
            if (c.compare(column, Qt::CaseInsensitive) != 0)
                continue;
            seen = true;
            if (s != sum)
                return QStringLiteral("表 %1 的 %2 列校验和不一致").arg(expected.table, column);
        }
        if (!seen)
            return QStringLiteral("表 %1 缺少 %2 列").arg(expected.table, column);
    }
    return {};
}

// Rows whose binary values are all at most this long are restored in statements of
// many rows; a row with a longer one on its own, its large values in pieces.
constexpr qint64 kLargeRow = qint64(16) * 1024 * 1024;

// A backup attached read-only to the program's SQLite connection for a scope.
class Attached final
{
public:
    static inline const QString kSchema = QStringLiteral("qm_backup");

    Attached(Connection& conn, const QString& file) : m_conn(conn)
    {
        QUrl uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
        uri.setQuery(QStringLiteral("mode=ro"));
        m_conn.execute(QStringLiteral("ATTACH DATABASE ? AS %1").arg(kSchema), {QString::fromLatin1(uri.toEncoded())});
        // A larger page cache for the one large transaction: the indexes' pages stay
        // in memory instead of being written to the WAL again and again.
        m_cacheSize = connectionScalar(m_conn, QStringLiteral("PRAGMA main.cache_size"));
        m_conn.execute(QStringLiteral("PRAGMA main.cache_size = -16384"));
    }
    ~Attached()
    {
        try {
            m_conn.execute(QStringLiteral("PRAGMA main.cache_size = %1").arg(m_cacheSize));
            m_conn.execute(QStringLiteral("DETACH DATABASE %1").arg(kSchema));
        } catch (...) { // closing the connection detaches it as well
        }
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    Connection& m_conn;
    qint64 m_cacheSize = 0;
};

} // namespace

QString fileSuffix()
{
    // Its own suffix: a backup is not a database to open with the program (or to
    // point Data Source at), and file managers and the save dialog keep them apart.
    return QStringLiteral("qmbak");
}

QString proposedFileName(const QDateTime& when)
{
    return QStringLiteral("Quillmere-备份-%1.%2").arg(when.toString(QStringLiteral("yyyyMMdd-HHmm")), fileSuffix());
}

bool TableInfo::operator==(const TableInfo& other) const
{
    if (table.compare(other.table, Qt::CaseInsensitive) != 0 || rows != other.rows ||
        checksums.size() != other.checksums.size())
        return false;
    for (qsizetype i = 0; i < checksums.size(); ++i) {
        if (checksums.at(i).first.compare(other.checksums.at(i).first, Qt::CaseInsensitive) != 0 ||
            checksums.at(i).second != other.checksums.at(i).second)
            return false;
    }
    return true;
}

qint64 BackupInfo::totalRows() const
{
    qint64 n = 0;
    for (const TableInfo& t : tables)
        n += t.rows;
    return n;
}

int BackupInfo::binaryColumns() const
{
    int n = 0;
    for (const TableInfo& t : tables)
        n += int(t.checksums.size());
    return n;
}

BackupInfo writeBackup(Connection& conn, const QString& file, ProgressSink* progress)
{
    if (conn.inTransaction())
        throw Error(ErrorCode::TransactionFailed, QStringLiteral("backup inside a transaction"));
    if (QFileInfo(file).isDir())
        throw Refused(QStringLiteral("%1 是文件夹：请给出备份文件的名称").arg(shown(file)));
    const bool replacing = QFileInfo::exists(file);
    FileReplace out(file, ErrorCode::FileWriteFailed);
    if (out.inPlace())
        throw Refused(QStringLiteral("%1 不是普通文件：备份只能写入普通文件").arg(shown(file)));
    const QString temp = out.path();
    // The records are for the user alone; a file replaced keeps the mode it had.
    if (!replacing)
        QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    BackupInfo info;
    info.formatVersion = kFormatVersion;
    info.programVersion = QStringLiteral(QM_PROGRAM_VERSION);
    info.schemaVersion = qm::schemaVersion(conn);
    info.sourceBackend = backendName(conn.backend());
    info.created = QDateTime::currentDateTimeUtc();

    if (conn.backend() == Backend::SQLite)
        snapshotSqlite(conn, temp, progress);
    SqliteFile db(temp, SQLITE_OPEN_READWRITE);
    // The file is the copy's alone until the rename: no journal is needed (a failure
    // drops the whole file) and none is left beside it. A copy of a database in WAL
    // mode says so in its header: it is turned back to a file of its own first.
    sqliteExec(db.get(), QStringLiteral("PRAGMA journal_mode = DELETE"));
    sqliteExec(db.get(), QStringLiteral("PRAGMA journal_mode = OFF"));
    sqliteExec(db.get(), QStringLiteral("PRAGMA synchronous = OFF")); // FileReplace syncs the finished file
    if (conn.backend() == Backend::SQLite) {
        // The counts and checksums are taken from the copy itself.
        info.tables = describeFile(temp, db.get(), progress, QStringLiteral("正在核对备份…"));
    } else {
        info.tables = snapshotPostgres(conn, db.get(), progress);
    }
    writeInfo(db.get(), info);
    db.close();
    out.commit();
    return info;
}

BackupInfo readBackupInfo(const QString& file)
{
    BackupInfo info;
    openBackup(file, info);
    return info;
}

QList<TableInfo> describeDatabase(Connection& conn)
{
    // One snapshot (the PostgreSQL cursors need a transaction too), or the caller's.
    std::optional<Transaction> tx;
    if (!conn.inTransaction())
        tx.emplace(conn);
    QList<TableInfo> tables;
    Meter meter(nullptr, {}, 0);
    for (const QString& table : allTableNames()) {
        TableShape shape = connectionShape(conn, table);
        if (shape.columns.isEmpty())
            continue;
        shape.table = table;
        shape.key = keyIndex(shape);
        auto reader = connectionReader(conn, shape);
        tables.append(infoOf(shape, copyRows(shape, *reader, nullptr, meter)));
    }
    return tables;
}

BackupInfo restoreBackup(Connection& conn, const QString& file, const RestoreOptions& options, ProgressSink* progress)
{
    BackupInfo info;
    const std::unique_ptr<SqliteFile> backup = openBackup(file, info);
    QList<TableShape> shapes;
    try {
        shapes = fileShapes(backup->get());
    } catch (const Error& e) {
        damaged(file, e.detail());
    }
    for (const TableInfo& t : info.tables) {
        bool found = false;
        for (const TableShape& s : shapes)
            found = found || s.table.compare(t.table, Qt::CaseInsensitive) == 0;
        if (!found)
            damaged(file, QStringLiteral("缺少数据表 %1").arg(t.table));
    }

    const QStringList missing = missingTables(conn);
    const bool fresh = missing.size() == tableNames().size();
    if (!fresh && !missing.isEmpty())
        throw Refused(QStringLiteral("目标数据库缺少数据表 %1，无法恢复（未做任何修改）")
                          .arg(missing.join(QStringLiteral("、"))));
    if (info.schemaVersion > kSchemaVersion)
        throw Refused(QStringLiteral("备份文件 %1 的结构版本为 %2，比本程序的版本 %3 新：请用较新版本的 Quillmere "
                                     "恢复（未做任何修改）")
                          .arg(shown(file))
                          .arg(info.schemaVersion)
                          .arg(kSchemaVersion));
    if (!fresh && qm::schemaVersion(conn) != kSchemaVersion)
        throw Refused(QStringLiteral("目标数据库的结构版本为 %1，不是本程序的版本 %2：请先运行 quillmere-db upgrade"
                                     "（未做任何修改）")
                          .arg(qm::schemaVersion(conn))
                          .arg(kSchemaVersion));
    if (!fresh) {
        for (const TableShape& shape : shapes) {
            const QStringList target = connectionShape(conn, shape.table).columns;
            for (const QString& c : shape.columns) {
                if (!target.contains(c, Qt::CaseInsensitive))
                    throw Refused(QStringLiteral("目标数据库的表 %1 没有备份中的 %2 列，无法恢复（未做任何修改）")
                                      .arg(shape.table, c));
            }
        }
    }

    // SQLite into SQLite: the backup is attached to the connection and the rows go
    // across inside SQLite, table by table in the one transaction (ATTACH is only
    // possible outside it).
    std::optional<Attached> attached;
    if (conn.backend() == Backend::SQLite && !conn.inTransaction())
        attached.emplace(conn, file);
    Transaction tx(conn);
    QStringList holding;
    if (fresh) {
        createSchema(conn);
    } else {
        for (const QString& table : allTableNames()) {
            if (connectionScalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) > 0)
                holding.append(table);
        }
    }
    if (!holding.isEmpty() && !options.replace)
        throw Refused(QStringLiteral("目标数据库中已有记录（表 %1）：恢复只写入没有记录的数据库，"
                                     "除非要求替换其全部内容（未做任何修改）")
                          .arg(holding.join(QStringLiteral("、"))),
                      true);
    for (const QString& table : holding)
        conn.execute(QStringLiteral("DELETE FROM %1").arg(table));

    const auto shapeOf = [&](const TableInfo& t) {
        const TableShape* shape = nullptr;
        for (const TableShape& s : shapes)
            shape = s.table.compare(t.table, Qt::CaseInsensitive) == 0 ? &s : shape;
        return shape;
    };
    // Whether the backup itself holds what its table says (told apart from a write
    // that went wrong when what was written disagrees).
    const auto checkFile = [&](const TableInfo& t) {
        Meter none(nullptr, {}, 0);
        const TableShape& shape = *shapeOf(t);
        QString wrong;
        try {
            auto reader = sqliteReader(backup->get(), shape);
            wrong = disagreement(t, infoOf(shape, copyRows(shape, *reader, nullptr, none)));
        } catch (const Error& e) {
            damaged(file, e.detail());
        }
        if (!wrong.isEmpty())
            damaged(file, QStringLiteral("与其说明表不符，%1").arg(wrong));
    };
    {
        Meter meter(progress, QStringLiteral("正在恢复数据…"), info.totalRows());
        for (const TableInfo& t : info.tables) {
            const TableShape& shape = *shapeOf(t);
            try {
                if (attached) {
                    // The rows with a large value go through pieces (memory stays flat),
                    // the others in statements of many rows; both are checked below.
                    sqliteCopyAcross(sqliteHandle(conn), Attached::kSchema, shape, kLargeRow, meter);
                    auto reader = sqliteReader(backup->get(), shape, largeRowCondition(shape, kLargeRow));
                    auto writer = connectionWriter(conn, shape);
                    copyRows(shape, *reader, writer.get(), meter);
                } else {
                    auto reader = sqliteReader(backup->get(), shape);
                    auto writer = connectionWriter(conn, shape);
                    const QString wrong = disagreement(t, infoOf(shape, copyRows(shape, *reader, writer.get(), meter)));
                    if (!wrong.isEmpty())
                        damaged(file, QStringLiteral("与其说明表不符，%1").arg(wrong));
                }
            } catch (const Error& e) {
                if (e.code() == ErrorCode::FileReadFailed)
                    damaged(file, e.detail());
                throw;
            }
        }
    }
    {
        // What was written is read back before the commit: a restore that does not
        // hold what the backup holds is undone.
        Meter meter(progress, QStringLiteral("正在核对恢复的数据…"), info.totalRows());
        for (const TableInfo& t : info.tables) {
            const TableShape& shape = *shapeOf(t);
            auto reader = connectionReader(conn, shape);
            const QString wrong = disagreement(t, infoOf(shape, copyRows(shape, *reader, nullptr, meter)));
            if (wrong.isEmpty())
                continue;
            if (attached)
                checkFile(t);
            throw Refused(QStringLiteral("写入后核对不一致（%1）：已撤销恢复，目标数据库未做任何修改").arg(wrong));
        }
    }
    // The change log's numbers go on after the restored ones (SQLite's AUTOINCREMENT
    // follows explicit keys by itself).
    if (conn.backend() == Backend::PostgreSQL)
        conn.query(QStringLiteral("SELECT setval(pg_get_serial_sequence('changelog', 'logid'), "
                                  "COALESCE(MAX(LogID), 0) + 1, false) FROM ChangeLog"));
    tx.commit();
    return info;
}

} // namespace qm::backup
