// Peak memory of storing, reading back and showing a large binary column, on
// SQLite and (when QUILLMERE_TEST_PG names a server) PostgreSQL.
//
//   bench_blob [MiB...]     sizes to measure (default 36 200)
//
// Each case runs in a child process of its own so that peaks do not mix. The
// child opens its connection, resets the peak (/proc/self/clear_refs) and then
// does one thing through the program's own routines:
//   store  FileToColumn from a file into a row whose column is null
//   read   open the row (SELECT *) and ColumnToFile into a file
//   show   open the row (SELECT *) and ShowPhoto into a photo box
// and reports how far its resident set rose above what it was before (VmHWM
// minus VmRSS at the reset). The figure is printed as MiB and as a multiple of
// the data's size. The data is a JPEG picture for the smallest size (so that
// show has a picture to decode) and random bytes for the others.
#include "BenchSupport.h"
#include "controls/PhotoBox.h"
#include "data/BinaryTransfer.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "session/ShowPhoto.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString kStuId = QStringLiteral("s1");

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
    std::unique_ptr<qm::ui::PhotoBox> box;
    try {
        conn.open();
        if (op == QLatin1String("show")) {
            box = std::make_unique<qm::ui::PhotoBox>();
            box->resize(120, 160);
        }
        const qint64 before = qmbench::resetPeak();
        if (before < 0) {
            std::fprintf(stderr, "cannot reset the peak resident set\n");
            return 2;
        }
        qm::Recordset rs;
        if (op == QLatin1String("store")) {
            rs.open(conn, QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {kStuId},
                    qm::LockMode::Optimistic);
            if (qm::FileToColumn(file, rs, QStringLiteral("Photo")) != qm::TransferResult::Done)
                return 2;
        } else if (op == QLatin1String("read")) {
            rs.open(conn, QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {kStuId});
            qm::ColumnToFile(file, rs, QStringLiteral("Photo"));
        } else if (op == QLatin1String("show")) {
            rs.open(conn, QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {kStuId});
            qm::ui::ShowPhoto(box.get(), rs);
            if (!box->hasPicture())
                return 2;
        } else {
            return 2;
        }
        const qint64 peak = qmbench::statusKib("VmHWM:");
        std::printf("%lld\n", static_cast<long long>(peak - before));
    } catch (const qm::Error& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(op), qPrintable(e.detail()));
        return 1;
    }
    return 0;
}

// ---- parent -----------------------------------------------------------------

// A JPEG of noise of about `n` bytes (high quality noise compresses poorly).
QByteArray noiseJpeg(qint64 n)
{
    const int side = int(std::sqrt(double(n) / 1.98));
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator gen(7);
    for (int y = 0; y < side; ++y)
        gen.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), side);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    writer.write(image);
    return buffer.data();
}

std::optional<qint64> runChild(const QString& op, const qm::ConnectionSettings& s, const QString& file)
{
    const auto numbers = qmbench::runChildCase(op, s, file);
    return numbers && numbers->size() == 1 ? std::optional<qint64>(numbers->first()) : std::nullopt;
}

void report(const char* backend, const char* op, qint64 bytes, std::optional<qint64> kib)
{
    const double mib = double(bytes) / (1024.0 * 1024.0);
    if (!kib) {
        std::printf("%-11s %-6s %8.1f MiB data   failed\n", backend, op, mib);
    } else {
        std::printf("%-11s %-6s %8.1f MiB data   peak +%8.1f MiB   %5.2fx\n", backend, op, mib, double(*kib) / 1024.0,
                    double(*kib) * 1024.0 / double(bytes));
    }
    std::fflush(stdout);
}

int runAll(const QStringList& args)
{
    QList<qint64> sizes;
    for (int i = 1; i < args.size(); ++i)
        sizes << args.at(i).toLongLong() * 1024 * 1024;
    if (sizes.isEmpty())
        sizes = {36LL * 1024 * 1024, 200LL * 1024 * 1024};
    const qint64 smallest = *std::min_element(sizes.begin(), sizes.end());

    QTemporaryDir files;
    // The children's Qt wants a private runtime folder.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    int status = 0;
    for (const qmtest::Db db : {qmtest::Db::SQLite, qmtest::Db::PostgreSQL}) {
        const char* backend = db == qmtest::Db::SQLite ? "SQLite" : "PostgreSQL";
        auto prepared = qmtest::preparedIfAvailable(db, [](qm::Connection& conn) {
            conn.execute(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) "
                                        "VALUES ('s1', 'c1', 'A01', '张三')"));
        });
        if (!prepared) {
            std::printf("%-11s not available\n", backend);
            continue;
        }
        for (const qint64 size : sizes) {
            const bool picture = size == smallest;
            const QString source = files.filePath(QStringLiteral("source-%1").arg(size));
            if (!QFile::exists(source)) {
                QFile f(source);
                if (!f.open(QIODevice::WriteOnly) ||
                    f.write(picture ? noiseJpeg(size) : qmbench::randomBytes(size)) < 0)
                    return 1;
            }
            const qint64 bytes = QFileInfo(source).size();
            prepared->conn().execute(QStringLiteral("UPDATE students SET Photo = NULL"));
            const auto& s = prepared->settings();

            report(backend, "store", bytes, runChild(QStringLiteral("store"), s, source));
            const QString back = files.filePath(QStringLiteral("back-%1").arg(size));
            const auto read = runChild(QStringLiteral("read"), s, back);
            const bool same = read && qmbench::fileHash(back) == qmbench::fileHash(source);
            report(backend, "read", bytes, same ? read : std::nullopt);
            QFile::remove(back);
            if (!same)
                status = 1;
            if (picture)
                report(backend, "show", bytes, runChild(QStringLiteral("show"), s, QString()));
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
