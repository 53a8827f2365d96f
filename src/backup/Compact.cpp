#include "backup/Compact.h"

#include "backup/TableCopy.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Progress.h"
#include "data/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <sqlite3.h>

namespace qm::backup {

namespace {

qint64 pragma(Connection& conn, const QString& name)
{
    QSqlQuery q = conn.query(QStringLiteral("PRAGMA %1").arg(name));
    return q.next() ? q.value(0).toLongLong() : 0;
}

qint64 fileBytes(const QString& path)
{
    return QFileInfo(path).size() + QFileInfo(path + QLatin1String("-wal")).size();
}

struct Watch
{
    QByteArray wal;
    ProgressSink* sink = nullptr;
    int calls = 0;
    bool cancelled = false;
};

int onProgress(void* context)
{
    auto* w = static_cast<Watch*>(context);
    if (!w->sink || ++w->calls % 64 != 0)
        return 0;
    if (!w->sink->advance(QFileInfo(QFile::decodeName(w->wal)).size())) {
        w->cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

CompactResult compactDatabase(Connection& conn, ProgressSink* progress)
{
    if (conn.backend() != Backend::SQLite)
        throw Error(ErrorCode::Unexpected, QStringLiteral("compact on PostgreSQL"));
    const QString path = sqliteFilePath(conn.settings());
    CompactResult r;
    r.bytesBefore = fileBytes(path);
    const qint64 used = (pragma(conn, QStringLiteral("page_count")) - pragma(conn, QStringLiteral("freelist_count"))) *
                        pragma(conn, QStringLiteral("page_size"));
    // Takes effect with the rebuild below.
    conn.execute(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    sqlite3* h = sqliteHandle(conn);
    Watch watch;
    watch.wal = QFile::encodeName(path + QLatin1String("-wal"));
    watch.sink = progress;
    if (progress)
        progress->begin(QStringLiteral("正在压缩数据库…"), std::max<qint64>(1, used));
    sqlite3_progress_handler(h, 1000, onProgress, &watch);
    try {
        conn.execute(QStringLiteral("VACUUM"));
    } catch (...) {
        sqlite3_progress_handler(h, 0, nullptr, nullptr);
        if (progress)
            progress->end();
        if (watch.cancelled)
            throw Cancelled();
        throw;
    }
    sqlite3_progress_handler(h, 0, nullptr, nullptr);
    if (progress)
        progress->end();
    // The rebuilt pages went to the log; a checkpoint puts them in the file and the
    // truncation gives the log's space back (it waits for no reader: when one holds an
    // old snapshot, the log is emptied at a later checkpoint).
    conn.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    r.bytesAfter = fileBytes(path);
    return r;
}

qint64 reclaimSpace(Connection& conn)
{
    if (conn.backend() != Backend::SQLite || conn.inTransaction())
        return 0;
    const qint64 pageSize = pragma(conn, QStringLiteral("page_size"));
    const qint64 pages = pragma(conn, QStringLiteral("page_count"));
    const qint64 free = pragma(conn, QStringLiteral("freelist_count"));
    if (free * pageSize < qint64(16) * 1024 * 1024 || free * 4 < pages)
        return 0;
    const QString path = sqliteFilePath(conn.settings());
    const qint64 before = fileBytes(path);
    if (pragma(conn, QStringLiteral("auto_vacuum")) == 2) {
        // Stepped to its end by sqlite3_exec: the driver would step it once, freeing one page.
        sqliteExec(sqliteHandle(conn), QStringLiteral("PRAGMA incremental_vacuum"));
        conn.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } else {
        compactDatabase(conn);
    }
    return std::max<qint64>(0, before - fileBytes(path));
}

} // namespace qm::backup
