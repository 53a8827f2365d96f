// Opening a read-only result set of 100 000 student rows against a bare QSqlQuery
// loop over the same statement, on SQLite and (when QUILLMERE_TEST_PG names a
// server) PostgreSQL.
#include "Connection.h"
#include "RecordId.h"
#include "Recordset.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

constexpr int kStudents = 100000;
const QString kStatement = QStringLiteral("SELECT * FROM students ORDER BY StuNo");

void fill(qm::Connection& conn)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('1', '计算机2301班', '0')"));
    QSqlQuery q(conn.database());
    q.prepare(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Nationality, "
                             "Family_Place, Political_Party, DormRoom, DormRoom_phone, Mobile, Family_Phone, Address, "
                             "PostCard, Id_Card, Duty, Memo) VALUES (?, '1', ?, ?, '男', '2005-03-14', '汉族', "
                             "'江苏南京', '共青团员', '7-302', '025-8888', '13800000000', '025-6666', "
                             "'江苏省南京市鼓楼区中山路 100 号', '210000', '320102200503140011', '', '')"));
    for (int i = 0; i < kStudents; ++i) {
        q.bindValue(0, QStringLiteral("2026%1").arg(i, 16, 10, QLatin1Char('0')));
        q.bindValue(1, QStringLiteral("20230%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(2, QStringLiteral("学生%1").arg(i));
        q.exec();
    }
    conn.commitTrans();
}

struct Fixture
{
    QTemporaryDir dir;
    qm::Connection conn;
    bool ready = false;
    QString pgDatabase;
};

std::unique_ptr<Fixture> g_sqlite;
std::unique_ptr<Fixture> g_pg;

void setUpSqlite()
{
    g_sqlite = std::make_unique<Fixture>();
    qm::ConnectionSettings s;
    s.dataSource = g_sqlite->dir.path();
    s.initialCatalog = QStringLiteral("bench");
    QFile f(qm::sqliteFilePath(s));
    f.open(QIODevice::WriteOnly);
    f.close();
    g_sqlite->conn.setSettings(s);
    g_sqlite->conn.openForSetup();
    qm::createSchema(g_sqlite->conn);
    fill(g_sqlite->conn);
    g_sqlite->ready = true;
}

// QUILLMERE_TEST_PG is a libpq keyword string: host=… port=… user=… dbname=…
std::optional<qm::ConnectionSettings> pgSettings()
{
    const QString text = qEnvironmentVariable("QUILLMERE_TEST_PG");
    if (text.isEmpty())
        return std::nullopt;
    qm::ConnectionSettings s;
    s.provider = QStringLiteral("PostgreSQL");
    QString host, port;
    for (const QString& pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString k = pair.section(QLatin1Char('='), 0, 0), v = pair.section(QLatin1Char('='), 1);
        if (k == QLatin1String("host"))
            host = v;
        else if (k == QLatin1String("port"))
            port = v;
        else if (k == QLatin1String("user"))
            s.userId = v;
        else if (k == QLatin1String("dbname"))
            s.initialCatalog = v;
        else if (k == QLatin1String("password"))
            s.password = v;
    }
    s.dataSource = port.isEmpty() ? host : host + QLatin1Char(':') + port;
    return s;
}

void setUpPg()
{
    auto base = pgSettings();
    if (!base)
        return;
    g_pg = std::make_unique<Fixture>();
    {
        qm::Connection admin;
        admin.setSettings(*base);
        admin.openForSetup();
        g_pg->pgDatabase = QStringLiteral("qmbench_%1").arg(QCoreApplication::applicationPid());
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(g_pg->pgDatabase));
        admin.execute(QStringLiteral("CREATE DATABASE %1").arg(g_pg->pgDatabase));
    }
    qm::ConnectionSettings s = *base;
    s.initialCatalog = g_pg->pgDatabase;
    g_pg->conn.setSettings(s);
    g_pg->conn.openForSetup();
    qm::createSchema(g_pg->conn);
    fill(g_pg->conn);
    g_pg->ready = true;
}

void tearDownPg()
{
    if (!g_pg)
        return;
    auto base = pgSettings();
    g_pg->conn.close();
    qm::Connection admin;
    admin.setSettings(*base);
    admin.openForSetup();
    admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(g_pg->pgDatabase));
    g_pg.reset();
}

void recordsetOpen(benchmark::State& state, Fixture* f)
{
    if (!f || !f->ready) {
        state.SkipWithError("backend not available");
        return;
    }
    for (auto _ : state) {
        qm::Recordset rs;
        rs.open(f->conn, kStatement);
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void bareQuery(benchmark::State& state, Fixture* f)
{
    if (!f || !f->ready) {
        state.SkipWithError("backend not available");
        return;
    }
    for (auto _ : state) {
        QSqlQuery q(f->conn.database());
        q.setForwardOnly(true);
        q.exec(kStatement);
        const int n = q.record().count();
        qint64 rows = 0;
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                benchmark::DoNotOptimize(q.value(i));
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    setUpSqlite();
    setUpPg();
    benchmark::RegisterBenchmark("RecordsetOpen/SQLite", [](benchmark::State& s) { recordsetOpen(s, g_sqlite.get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareQuery/SQLite", [](benchmark::State& s) { bareQuery(s, g_sqlite.get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RecordsetOpen/PostgreSQL", [](benchmark::State& s) { recordsetOpen(s, g_pg.get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareQuery/PostgreSQL", [](benchmark::State& s) { bareQuery(s, g_pg.get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_sqlite.reset();
    tearDownPg();
    return 0;
}
