// Opening a read-only result set of 100 000 student rows against a bare QSqlQuery
// loop over the same statement, on SQLite and (when QUILLMERE_TEST_PG names a
// server) PostgreSQL.
#include "data/Connection.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

namespace {

// Student keys are padded to 16 digits and student numbers to 6, so this may grow to 1 000 000
// before the numbers lose their equal width.
constexpr int kStudents = 100000;
const QString kStatement = QStringLiteral("SELECT * FROM students ORDER BY StuNo");
// The same rows without the binary column, which PostgreSQL reads in pieces.
const QString kWithoutPhoto = QStringLiteral(
    "SELECT StuID, ClassID, StuNo, StuName, Sex, Birth, Nationality, Family_Place, Political_Party, DormRoom, "
    "DormRoom_phone, Mobile, Family_Phone, Address, PostCard, Id_Card, Duty, Memo FROM students ORDER BY StuNo");

// Inserts the eighteen columns that kWithoutPhoto selects and leaves the binary column unset. Only
// three values differ from row to row and are bound; the rest are literals in the prepared
// statement. All rows go in under a single transaction.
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
        // Equal width makes the text order of StuNo match the numeric order: i = 42 gives
        // 20230000042. Without the padding, 10 would sort before 9.
        q.bindValue(1, QStringLiteral("20230%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(2, QStringLiteral("学生%1").arg(i));
        q.exec();
    }
    conn.commitTrans();
}

// Both pointers are set in main before the benchmarks run, and stay null for a backend that is not
// available.
std::unique_ptr<qmtest::PreparedDatabase> g_sqlite;
std::unique_ptr<qmtest::PreparedDatabase> g_pg;

// A null fixture is reported as a skipped benchmark, and the return keeps the loop from
// dereferencing it.
void recordsetOpen(benchmark::State& state, qmtest::PreparedDatabase* f, const QString& statement)
{
    if (!f) {
        state.SkipWithError("backend not available");
        return;
    }
    for (auto _ : state) {
        qm::Recordset rs;
        rs.open(f->conn(), statement);
        benchmark::DoNotOptimize(rs.recordCount());
        // Opening is what is measured; releasing the copy afterwards is not.
        state.PauseTiming();
        // Closing here, while the clock is stopped, leaves the destructor at the end of the
        // iteration little to do once timing has resumed.
        rs.close();
        state.ResumeTiming();
    }
}

void bareQuery(benchmark::State& state, qmtest::PreparedDatabase* f, const QString& statement)
{
    if (!f) {
        state.SkipWithError("backend not available");
        return;
    }
    for (auto _ : state) {
        QSqlQuery q(f->conn().database());
        // Has to be set before exec(). It lets the driver hand rows over without keeping earlier
        // ones for going back.
        q.setForwardOnly(true);
        q.exec(statement);
        // The column count is known only once the statement has been executed, and it is read once
        // instead of for every row.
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
    g_sqlite = qmtest::preparedIfAvailable(qmtest::Db::SQLite, fill);
    g_pg = qmtest::preparedIfAvailable(qmtest::Db::PostgreSQL, fill);
    // Pairs each statement with the part it adds to the benchmark name; the empty one gives
    // RecordsetOpen/SQLite, the other RecordsetOpenWithoutPhoto/SQLite. The strings are held by
    // pointer and live at namespace scope, so they outlast the registered lambdas.
    const struct
    {
        const char* name;
        const QString* statement;
    } statements[] = {{"", &kStatement}, {"WithoutPhoto", &kWithoutPhoto}};
    for (const auto& st : statements) {
        for (const auto& [backend, db] : {std::pair{"SQLite", &g_sqlite}, std::pair{"PostgreSQL", &g_pg}}) {
            // Plain local copies for the lambdas to capture, since structured bindings cannot be
            // captured before C++20. The lambdas run long after this loop has ended, and the
            // copied pointers refer to globals that still exist then.
            const QString* statement = st.statement;
            const auto* fixture = db;
            benchmark::RegisterBenchmark((std::string("RecordsetOpen") + st.name + "/" + backend).c_str(),
                                         [=](benchmark::State& s) { recordsetOpen(s, fixture->get(), *statement); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("BareQuery") + st.name + "/" + backend).c_str(),
                                         [=](benchmark::State& s) { bareQuery(s, fixture->get(), *statement); })
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Globals would otherwise be destroyed after main, when the application object is already
    // gone. Resetting them here releases the databases while it still exists.
    g_sqlite.reset();
    g_pg.reset();
    return 0;
}
