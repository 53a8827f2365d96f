// Backup and restore of a generated college against the backends' own tools.
//
//   bench_backup [students] [document MiB]     default 100000 students, 200 MiB
//   bench_backup document [MiB]                default 500 MiB
//
// The college: one class per 40 students, every student with a photo of 8 KiB and
// a family member, and one archive with a document of the given size. On SQLite
// (and on PostgreSQL when QUILLMERE_TEST_PG names a server) it measures
//   backup   qm::backup::writeBackup into a file
//   restore  qm::backup::restoreBackup of that file into an empty database
// against the anchors on the same data:
//   SQLite      backup: sqlite3 .backup and VACUUM INTO (the sqlite3 shell)
//               restore: the sqlite3 shell making an empty WAL database with the
//               backup's tables and indexes and copying every table across with
//               INSERT INTO ... SELECT from the attached backup in one transaction:
//               the same work as a restore (rows into a live database) without its
//               checks; and, for scale, .restore, which copies the file page by page
//               (a restore cannot: it writes into the program's prepared database,
//               perhaps another backend's, replacing rows in one transaction)
//   PostgreSQL  pg_dump -Fc and pg_restore into an empty database
// and prints the times, their ratios to the anchors, and how far the resident set
// rose above what it was before each step (peak minus start).
//
// The "document" form keeps one archive with a generated document of the given size
// (stored and read back through files, in pieces): on each backend it backs the
// database up and restores it into an empty one of the same backend, prints the
// time and memory rise of both, and whether the restored document is the same byte
// for byte (read back into a file and compared with the one stored).
#include "BenchSupport.h"
#include "backup/BackupStore.h"
#include "data/BinaryTransfer.h"
#include "data/Connection.h"
#include "data/Transaction.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

void fill(qm::Connection& conn, int students, int docMiB)
{
    qm::Transaction tx(conn);
    QRandomGenerator gen(7);
    QByteArray photo(qsizetype(8) * 1024, Qt::Uninitialized);
    for (int c = 0; c * 40 < students; ++c)
        conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, '0')"),
                     {QStringLiteral("c%1").arg(c), QStringLiteral("班级%1").arg(c)});
    for (int i = 0; i < students; ++i) {
        for (qsizetype b = 0; b < photo.size(); b += 4)
            *reinterpret_cast<quint32*>(photo.data() + b) = gen.generate();
        const QString id = QStringLiteral("s%1").arg(i);
        conn.execute(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Birth, Address, Photo) "
                                    "VALUES (?, ?, ?, ?, '2004-05-06', '某市某路 1 号', ?)"),
                     {id, QStringLiteral("c%1").arg(i / 40), QStringLiteral("N%1").arg(i),
                      QStringLiteral("学生%1").arg(i), photo});
        conn.execute(QStringLiteral("INSERT INTO Family (ID, StuID, Name) VALUES (?, ?, '家长')"),
                     {QStringLiteral("f%1").arg(i), id});
    }
    QByteArray doc(qsizetype(docMiB) * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype b = 0; b + 4 <= doc.size(); b += 4)
        *reinterpret_cast<quint32*>(doc.data() + b) = gen.generate();
    conn.execute(QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName, Doc) VALUES ('a1', 'c0', 'A1', "
                                "'文档', ?)"),
                 {doc});
    tx.commit();
}

struct Figure
{
    double seconds = 0;
    double riseMiB = 0;
};

Figure measure(const std::function<void()>& work)
{
    const qint64 start = qmbench::resetPeak();
    QElapsedTimer t;
    t.start();
    work();
    Figure f;
    f.seconds = double(t.nsecsElapsed()) / 1e9;
    f.riseMiB = double(qmbench::statusKib("VmHWM:") - start) / 1024.0;
    return f;
}

double runTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
    return double(t.nsecsElapsed()) / 1e9;
}

QString shell(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), args);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The sqlite3 shell's script that restores `backup` into an empty database: its
// tables and indexes, then every table's rows across, in one transaction.
QByteArray insertSelectScript(const QString& backup)
{
    const QString quoted = QString(backup).replace(QLatin1Char('\''), QLatin1String("''"));
    QString script = QStringLiteral("PRAGMA journal_mode=WAL;\nBEGIN;\n");
    script +=
        shell({backup, QStringLiteral(
                           "SELECT sql || ';' FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite%' AND "
                           "name <> 'QuillmereBackup' ORDER BY type DESC, rowid")});
    script += QStringLiteral("ATTACH '%1' AS b;\n").arg(quoted);
    const QStringList tables = shell({backup, QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND "
                                                             "name NOT LIKE 'sqlite%' AND name <> 'QuillmereBackup'")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& t : tables)
        script += QStringLiteral("INSERT INTO main.\"%1\" SELECT * FROM b.\"%1\";\n").arg(t);
    script += QStringLiteral("COMMIT;\n");
    return script.toUtf8();
}

QStringList pgArgs(const qm::ConnectionSettings& s)
{
    const qm::ServerAddress a = qm::serverAddress(s.dataSource);
    QStringList args;
    if (!a.host.isEmpty())
        args << QStringLiteral("-h") << a.host;
    if (a.port)
        args << QStringLiteral("-p") << QString::number(*a.port);
    args << QStringLiteral("-U") << s.userId;
    return args;
}

void print(const char* what, const Figure& f, double anchor, const char* anchorName)
{
    std::printf("  %-8s %8.2f s  (%.2f x %s %.2f s)  memory rise %6.1f MiB\n", what, f.seconds,
                anchor > 0 ? f.seconds / anchor : 0.0, anchorName, anchor, f.riseMiB);
}

void bench(qmtest::Db db, int students, int docMiB)
{
    const bool sqlite = db == qmtest::Db::SQLite;
    auto source = qmtest::preparedIfAvailable(db, [&](qm::Connection& c) { fill(c, students, docMiB); });
    if (!source) {
        std::printf("%s: not available\n", sqlite ? "SQLite" : "PostgreSQL");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    std::printf("%s: %d students with 8 KiB photos, a %d MiB document\n", sqlite ? "SQLite" : "PostgreSQL", students,
                docMiB);
    const Figure backup = measure([&] { qm::backup::writeBackup(source->conn(), file); });
    qmtest::ScratchDatabase target(db);
    target.touch();
    qm::Connection t;
    t.setSettings(target.settings());
    t.openForSetup();
    const Figure restore = measure([&] { qm::backup::restoreBackup(t, file, {}); });
    t.close();
    std::printf("  backup file %.1f MiB\n", double(QFile(file).size()) / 1048576.0);
    if (sqlite) {
        source->conn().close();
        const QString path = source->filePath();
        const double dotBackup =
            runTool(QStringLiteral("sqlite3"), {path, QStringLiteral(".backup '%1'").arg(dir.filePath("a.db"))});
        const double vacuumInto =
            runTool(QStringLiteral("sqlite3"), {path, QStringLiteral("VACUUM INTO '%1'").arg(dir.filePath("v.db"))});
        const double insertSelect =
            runTool(QStringLiteral("sqlite3"), {dir.filePath("i.db")}, insertSelectScript(file));
        const double dotRestore =
            runTool(QStringLiteral("sqlite3"), {dir.filePath("r.db"), QStringLiteral(".restore '%1'").arg(file)});
        print("backup", backup, dotBackup, "sqlite3 .backup");
        print("", backup, vacuumInto, "VACUUM INTO");
        print("restore", restore, insertSelect, "INSERT ... SELECT");
        print("", restore, dotRestore, "sqlite3 .restore");
    } else {
        const qm::ConnectionSettings& s = source->settings();
        const double dump =
            runTool(QStringLiteral("pg_dump"), pgArgs(s) << QStringLiteral("-Fc") << QStringLiteral("-f")
                                                         << dir.filePath("d.dump") << s.initialCatalog);
        qmtest::ScratchDatabase other(db);
        const double load =
            runTool(QStringLiteral("pg_restore"),
                    pgArgs(s) << QStringLiteral("-d") << other.settings().initialCatalog << dir.filePath("d.dump"));
        print("backup", backup, dump, "pg_dump -Fc");
        print("restore", restore, load, "pg_restore");
    }
}

// A file of `mib` MiB of generated bytes.
void writeDocument(const QString& path, int mib)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QRandomGenerator gen(11);
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    for (int m = 0; m < mib; ++m) {
        gen.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        f.write(piece);
    }
}

bool sameFiles(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(qint64(1) << 20) != fb.read(qint64(1) << 20))
            return false;
    }
    return true;
}

void benchDocument(qmtest::Db db, int mib, const QString& doc)
{
    const char* name = db == qmtest::Db::SQLite ? "SQLite" : "PostgreSQL";
    const qm::BinaryCell cell{QStringLiteral("Archives"), QStringLiteral("Doc"), QStringLiteral("ID"),
                              QStringLiteral("a1")};
    auto source = qmtest::preparedIfAvailable(db, [&](qm::Connection& c) {
        c.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c0', '班级', '0')"));
        c.execute(QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName, DocName) VALUES ('a1', 'c0', "
                                 "'A1', '文档', '文档.bin')"));
        qm::FileToCell(c, cell, doc);
    });
    if (!source) {
        std::printf("%s: not available\n", name);
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    std::printf("%s: one %d MiB document\n", name, mib);
    const Figure backup = measure([&] { qm::backup::writeBackup(source->conn(), file); });
    qmtest::ScratchDatabase target(db);
    target.touch();
    qm::Connection t;
    t.setSettings(target.settings());
    t.openForSetup();
    const Figure restore = measure([&] { qm::backup::restoreBackup(t, file, {}); });
    const QString back = dir.filePath(QStringLiteral("back.bin"));
    qm::CellToFile(t, cell, back);
    t.close();
    std::printf("  backup   %8.2f s  memory rise %6.1f MiB\n", backup.seconds, backup.riseMiB);
    std::printf("  restore  %8.2f s  memory rise %6.1f MiB\n", restore.seconds, restore.riseMiB);
    std::printf("  restored document the same byte for byte: %s\n", sameFiles(doc, back) ? "yes" : "NO");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures as they come, also into a file
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("document")) {
        const int mib = args.size() > 2 ? args.at(2).toInt() : 500;
        QTemporaryDir dir;
        const QString doc = dir.filePath(QStringLiteral("doc.bin"));
        writeDocument(doc, mib);
        benchDocument(qmtest::Db::SQLite, mib, doc);
        benchDocument(qmtest::Db::PostgreSQL, mib, doc);
        return 0;
    }
    const int students = args.size() > 1 ? args.at(1).toInt() : 100000;
    const int docMiB = args.size() > 2 ? args.at(2).toInt() : 200;
    bench(qmtest::Db::SQLite, students, docMiB);
    bench(qmtest::Db::PostgreSQL, students, docMiB);
    return 0;
}
