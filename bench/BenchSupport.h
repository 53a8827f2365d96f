#pragma once

// What the benchmarks share: a filled scratch database per backend, benchmarks
// registered once per backend, the session connection opened on one of them, and
// the peak resident set read from /proc.

#include "data/Connection.h"
#include "domain/Session.h"
#include "support/TestDb.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qmbench {

// Both backends' databases, filled by `fill` (PostgreSQL only when QUILLMERE_TEST_PG
// names a server). The fill's connection is closed afterwards.
struct Backends
{
    explicit Backends(const std::function<void(qm::Connection&)>& fill)
    {
        const auto fillAndClose = [&fill](qm::Connection& conn) {
            fill(conn);
            conn.close();
        };
        sqlite = qmtest::preparedIfAvailable(qmtest::Db::SQLite, fillAndClose);
        pg = qmtest::preparedIfAvailable(qmtest::Db::PostgreSQL, fillAndClose);
    }

    std::unique_ptr<qmtest::PreparedDatabase> sqlite;
    std::unique_ptr<qmtest::PreparedDatabase> pg;
};

using Case = std::function<void(benchmark::State&, const qmtest::PreparedDatabase&)>;

// Registers `run` as "<name>/SQLite" and "<name>/PostgreSQL"; a backend that is not
// there skips.
inline void registerPerBackend(const Backends& backends, const std::string& name, const Case& run,
                               benchmark::TimeUnit unit = benchmark::kMillisecond, int repetitions = 5)
{
    for (const auto& [suffix, db] :
         {std::pair{"SQLite", backends.sqlite.get()}, std::pair{"PostgreSQL", backends.pg.get()}}) {
        const qmtest::PreparedDatabase* b = db;
        benchmark::RegisterBenchmark((name + "/" + suffix).c_str(),
                                     [b, run](benchmark::State& state) {
                                         if (!b) {
                                             state.SkipWithError("backend not available");
                                             return;
                                         }
                                         run(state, *b);
                                     })
            ->Unit(unit)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    }
}

// The session connection (qm::session::Conn) open on a backend for a scope.
struct Session
{
    explicit Session(const qmtest::PreparedDatabase& b)
    {
        qm::session::Conn().close();
        qm::session::Conn().setSettings(b.settings());
        qm::session::Conn().open();
    }
    ~Session() { qm::session::Conn().close(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// A field of /proc/<pid>/status in KiB ("VmRSS:", "VmHWM:"), or -1; `pid` 0 is this process.
inline qint64 statusKib(const char* field, qint64 pid = 0)
{
    QFile f(pid == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the peak to the current resident set and returns the latter (KiB), or -1.
inline qint64 resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1)
        return -1;
    f.close();
    return statusKib("VmRSS:");
}

// What a child process run by runChildCase is asked to do.
struct ChildCase
{
    QString op;
    qm::ConnectionSettings settings;
    QString file;
};

// The case in the arguments "--case OP PROVIDER DATA_SOURCE CATALOG FILE" (args[0]
// is the program), or none when they are not that.
inline std::optional<ChildCase> childCaseOf(const QStringList& args)
{
    if (args.size() != 7 || args.at(1) != QLatin1String("--case"))
        return std::nullopt;
    ChildCase c;
    c.op = args.at(2);
    if (args.at(3) == QLatin1String("PostgreSQL"))
        c.settings = qmtest::pgServerSettings().value_or(qm::ConnectionSettings());
    c.settings.provider = args.at(3);
    c.settings.dataSource = args.at(4);
    c.settings.initialCatalog = args.at(5);
    c.file = args.at(6);
    return c;
}

// `n` bytes of noise, the same for the same `n`.
inline QByteArray randomBytes(qint64 n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator gen{quint32(n)};
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), n / 4);
    for (qint64 i = n / 4 * 4; i < n; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

// The SHA-256 of a file's contents (empty when it cannot be read).
inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return hash.result();
}

// Runs this program again as "--case OP PROVIDER DATA_SOURCE CATALOG FILE", offscreen,
// so that a case's peak memory is its own, and returns the numbers the child printed
// on its standard output (none when it failed).
inline std::optional<QList<qint64>> runChildCase(const QString& op, const qm::ConnectionSettings& s,
                                                 const QString& file)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), op, s.provider, s.dataSource, s.initialCatalog, file});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    QList<qint64> numbers;
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' ')) {
        bool ok = false;
        numbers << word.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

// A college of `students` students for the benchmarks, made by the database itself
// (one INSERT ... SELECT over a generated series): four departments of five classes
// each, the students spread over the classes, every card value filled, StuNo
// "20230" and six digits in StuID order.
inline void fillCollege(qm::Connection& conn, int students)
{
    conn.beginTrans();
    for (int d = 1; d <= 4; ++d) {
        conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, '0')"),
                     {QStringLiteral("d%1").arg(d), QStringLiteral("第%1系").arg(d)});
        for (int c = 1; c <= 5; ++c)
            conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"),
                         {QStringLiteral("c%1%2").arg(d).arg(c), QStringLiteral("计算机23%1%2班").arg(d).arg(c),
                          QStringLiteral("d%1").arg(d)});
    }
    const bool sqlite = conn.backend() == qm::Backend::SQLite;
    const QString n = QString::number(students - 1);
    const QString series = sqlite ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                                   "WHERE i < %1) ")
                                        .arg(n)
                                  : QString();
    const QString pad16 = sqlite ? QStringLiteral("printf('%016d', i)") : QStringLiteral("lpad(i::text, 16, '0')");
    const QString pad6 = sqlite ? QStringLiteral("printf('%06d', i)") : QStringLiteral("lpad(i::text, 6, '0')");
    const QString from =
        sqlite ? QStringLiteral(" FROM n") : QStringLiteral(" FROM generate_series(0, %1) AS i").arg(n);
    conn.execute(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Nationality, "
                                "Family_Place, Political_Party, DormRoom, DormRoom_phone, Mobile, Family_Phone, "
                                "Address, PostCard, Id_Card, Duty, Memo) ") +
                 series +
                 QStringLiteral("SELECT '2026' || %1, 'c' || (i %% 4 + 1) || (i %% 5 + 1), '20230' || %2, "
                                "'学生' || i, '男', '2005-03-14', '汉族', '江苏南京', '共青团员', '7-302', "
                                "'025-8888', '13800000000', '025-6666', '江苏省南京市鼓楼区中山路 100 号', "
                                "'210000', '320102200503140011', '', ''")
                     .arg(pad16, pad6)
                     .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                 from);
    conn.commitTrans();
    if (!sqlite)
        conn.execute(QStringLiteral("ANALYZE students, Classes"));
}

} // namespace qmbench
