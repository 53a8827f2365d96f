// Time and peak memory of uploading a document into an archive entry and
// downloading it again, on SQLite and (when QUILLMERE_TEST_PG names a server)
// PostgreSQL, through the statements and routines of the archive window.
//
//   bench_archive [MiB...]     sizes to measure (default 200)
//
// Each case runs in a child process of its own so that peaks do not mix. The
// child opens its connection, resets the peak (/proc/self/clear_refs) and then
// does one thing:
//   upload   open the entry's document row (without the old bytes), set DocName,
//            FileToColumn (entry without a document)
//   replace  the same over an entry that holds a document of the same size
//   download open the entry's document row, ColumnToFile into a new file
//   cell-upload, cell-replace, cell-download
//            the same through FileToCell / CellToFile (what the stores use): SQLite's
//            incremental blob I/O, PostgreSQL's pieces put together by the server
//   cell-photo FileToCell into a student's photo (the last column of its row)
// and reports the wall time and how far its resident set rose above what it was
// before (VmHWM minus VmRSS at the reset), as MiB and as a multiple of the size.
// On PostgreSQL the server process of the child's connection is measured the same
// way when it runs on this machine and may be looked at (as root, or as its user).
// Then cell-download and cp of the same file take turns, and the medians of their
// times are compared.
#include "BenchSupport.h"
#include "data/BinaryTransfer.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const QString kArcId = QStringLiteral("arc1");
// The rows the archive window opens: for the upload without the old document's bytes.
const QString kRow = QStringLiteral("SELECT ID, Doc, DocName FROM Archives WHERE ID = ?");
const QString kUploadRow = QStringLiteral("SELECT ID, SUBSTR(Doc, 1, 0) AS Doc, DocName FROM Archives WHERE ID = ?");

struct Figures
{
    qint64 kib = 0;
    qint64 ms = 0;
    qint64 serverKib = -1; // PostgreSQL: the server process's own rise, when it can be read
};

// Resets the peak of process `pid` to its resident set and returns the latter (KiB),
// or -1 when this process may not (the server runs elsewhere, or as another user).
qint64 resetPeakOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        return -1;
    f.close();
    return qmbench::statusKib("VmRSS:", pid);
}

// ---- child ------------------------------------------------------------------

int runCase(const QStringList& args)
{
    const std::optional<qmbench::ChildCase> c = qmbench::childCaseOf(args);
    if (!c) {
        std::fprintf(stderr, "bad case arguments\n");
        return 2;
    }
    const QString& op = c->op;
    const QString& file = c->file;
    qm::Connection conn;
    conn.setSettings(c->settings);
    try {
        conn.open();
        // On PostgreSQL the server process that serves this connection, when it runs here.
        qint64 server = -1;
        qint64 serverBefore = -1;
        if (conn.backend() == qm::Backend::PostgreSQL) {
            QSqlQuery q = conn.query(QStringLiteral("SELECT pg_backend_pid()"));
            if (q.next())
                server = q.value(0).toLongLong();
            serverBefore = resetPeakOf(server);
        }
        const qint64 before = qmbench::resetPeak();
        if (before < 0) {
            std::fprintf(stderr, "cannot reset the peak resident set\n");
            return 2;
        }
        QElapsedTimer clock;
        clock.start();
        qm::Recordset rs;
        const qm::BinaryCell cell{QStringLiteral("Archives"), QStringLiteral("Doc"), QStringLiteral("ID"), kArcId};
        if (op == QLatin1String("cell-upload") || op == QLatin1String("cell-replace")) {
            if (qm::FileToCell(conn, cell, file, {{QStringLiteral("DocName"), QFileInfo(file).fileName()}}) !=
                qm::TransferResult::Done)
                return 2;
        } else if (op == QLatin1String("cell-photo")) {
            const qm::BinaryCell photo{QStringLiteral("students"), QStringLiteral("Photo"), QStringLiteral("StuID"),
                                       QStringLiteral("s1")};
            if (qm::FileToCell(conn, photo, file) != qm::TransferResult::Done)
                return 2;
        } else if (op == QLatin1String("cell-download")) {
            if (qm::CellToFile(conn, cell, file) != qm::TransferResult::Done)
                return 2;
        } else if (op == QLatin1String("upload") || op == QLatin1String("replace")) {
            rs.open(conn, kUploadRow, {kArcId}, qm::LockMode::Optimistic);
            rs.setValue(QStringLiteral("DocName"), QFileInfo(file).fileName());
            if (qm::FileToColumn(file, rs, QStringLiteral("Doc")) != qm::TransferResult::Done)
                return 2;
        } else if (op == QLatin1String("download")) {
            rs.open(conn, kRow, {kArcId});
            if (qm::ColumnToFile(file, rs, QStringLiteral("Doc")) != qm::TransferResult::Done)
                return 2;
        } else {
            return 2;
        }
        rs.close();
        const qint64 ms = clock.elapsed();
        const qint64 peak = qmbench::statusKib("VmHWM:");
        const qint64 serverPeak = serverBefore >= 0 ? qmbench::statusKib("VmHWM:", server) : -1;
        std::printf("%lld %lld %lld\n", static_cast<long long>(peak - before), static_cast<long long>(ms),
                    static_cast<long long>(serverPeak >= 0 ? serverPeak - serverBefore : -1));
    } catch (const qm::Error& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(op), qPrintable(e.detail()));
        return 1;
    }
    return 0;
}

// ---- parent -----------------------------------------------------------------

constexpr int kTurns = 7;

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

std::optional<Figures> runChild(const QString& op, const qm::ConnectionSettings& s, const QString& file)
{
    const auto numbers = qmbench::runChildCase(op, s, file);
    if (!numbers || numbers->size() != 3)
        return std::nullopt;
    return Figures{numbers->at(0), numbers->at(1), numbers->at(2)};
}

void report(const char* backend, const char* op, qint64 bytes, std::optional<Figures> f)
{
    const double mib = double(bytes) / (1024.0 * 1024.0);
    if (!f) {
        std::printf("%-11s %-8s %8.1f MiB   failed\n", backend, op, mib);
    } else {
        std::printf("%-11s %-8s %8.1f MiB   %6.2f s   peak +%8.1f MiB   %5.2fx", backend, op, mib,
                    double(f->ms) / 1000.0, double(f->kib) / 1024.0, double(f->kib) * 1024.0 / double(bytes));
        if (f->serverKib >= 0)
            std::printf("   server +%8.1f MiB   %5.2fx", double(f->serverKib) / 1024.0,
                        double(f->serverKib) * 1024.0 / double(bytes));
        std::printf("\n");
    }
    std::fflush(stdout);
}

int runAll(const QStringList& args)
{
    QList<qint64> sizes;
    for (int i = 1; i < args.size(); ++i)
        sizes << args.at(i).toLongLong() * 1024 * 1024;
    if (sizes.isEmpty())
        sizes = {200LL * 1024 * 1024};

    QTemporaryDir files;
    // The children's Qt wants a private runtime folder.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    int status = 0;
    for (const qmtest::Db db : {qmtest::Db::SQLite, qmtest::Db::PostgreSQL}) {
        const char* backend = db == qmtest::Db::SQLite ? "SQLite" : "PostgreSQL";
        auto prepared = qmtest::preparedIfAvailable(db, [](qm::Connection& conn) {
            conn.execute(QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName) "
                                        "VALUES ('arc1', '0', 'DA-1', '大文档')"));
            conn.execute(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) "
                                        "VALUES ('s1', 'c1', 'A01', '张三')"));
        });
        if (!prepared) {
            std::printf("%-11s not available\n", backend);
            continue;
        }
        for (const qint64 size : sizes) {
            const QString source = files.filePath(QStringLiteral("文档 %1.doc").arg(size));
            if (!QFile::exists(source)) {
                QFile f(source);
                if (!f.open(QIODevice::WriteOnly) || f.write(qmbench::randomBytes(size)) < 0)
                    return 1;
            }
            const qint64 bytes = QFileInfo(source).size();
            prepared->conn().execute(QStringLiteral("UPDATE Archives SET Doc = NULL, DocName = NULL"));
            const auto& s = prepared->settings();

            report(backend, "upload", bytes, runChild(QStringLiteral("upload"), s, source));
            report(backend, "replace", bytes, runChild(QStringLiteral("replace"), s, source));
            const QString back = files.filePath(QStringLiteral("back-%1").arg(size));
            const auto read = runChild(QStringLiteral("download"), s, back);
            const bool same = read && qmbench::fileHash(back) == qmbench::fileHash(source);
            report(backend, "download", bytes, same ? read : std::nullopt);
            QFile::remove(back);
            if (!same)
                status = 1;
            {
                prepared->conn().execute(QStringLiteral("UPDATE Archives SET Doc = NULL, DocName = NULL"));
                report(backend, "cell-upload", bytes, runChild(QStringLiteral("cell-upload"), s, source));
                report(backend, "cell-replace", bytes, runChild(QStringLiteral("cell-replace"), s, source));
                const auto cellRead = runChild(QStringLiteral("cell-download"), s, back);
                const bool cellSame = cellRead && qmbench::fileHash(back) == qmbench::fileHash(source);
                report(backend, "cell-download", bytes, cellSame ? cellRead : std::nullopt);
                // The photo is the last column of its row: its zeroblob is never filled in.
                report(backend, "cell-photo", bytes, runChild(QStringLiteral("cell-photo"), s, source));
                QFile::remove(back);
                if (!cellSame)
                    status = 1;
            }
            // cp of the same file on the same disk, the lower bound of a download.
            QElapsedTimer cp;
            cp.start();
            QProcess::execute(QStringLiteral("cp"), {source, back});
            std::printf("%-11s %-8s %8.1f MiB   %6.2f s\n", backend, "cp", double(bytes) / (1024.0 * 1024.0),
                        double(cp.elapsed()) / 1000.0);
            QFile::remove(back);
            // The download against cp, taken in turns so that both meet the same machine:
            // the medians of kTurns each and their ratio.
            QList<qint64> downloads;
            QList<qint64> copies;
            for (int turn = 0; turn < kTurns; ++turn) {
                if (const auto f = runChild(QStringLiteral("cell-download"), s, back))
                    downloads << f->ms;
                QFile::remove(back);
                QElapsedTimer copy;
                copy.start();
                QProcess::execute(QStringLiteral("cp"), {source, back});
                copies << copy.elapsed();
                QFile::remove(back);
            }
            if (downloads.size() == kTurns) {
                std::printf("%-11s %-8s %8.1f MiB   %6.3f s against cp %6.3f s (medians of %d)   %5.2fx\n", backend,
                            "cell-download/cp", double(bytes) / (1024.0 * 1024.0), double(median(downloads)) / 1000.0,
                            double(median(copies)) / 1000.0, kTurns,
                            double(median(downloads)) / double(std::max<qint64>(1, median(copies))));
            } else {
                status = 1;
            }
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String("--case"))
        return runCase(args);
    return runAll(args);
}
