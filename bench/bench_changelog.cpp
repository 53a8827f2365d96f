// What the change log costs and how fast 操作日志 opens, on SQLite and (when
// QUILLMERE_TEST_PG names a server) PostgreSQL:
// - Import: writeStudents of 10 000 new students (one entry each and one for the
//   import); LogOnly: the same 10 001 entries written alone, the log's share of it.
// - Rank: ScoreStore::rank of a class of 2 000 (one entry naming every rank changed);
//   WithoutLog: the same ranking statement alone, as rank ran before the log.
// - Paired: the two of Import or of Rank taken in turn in every iteration, their
//   ratio a counter (the log's cost: import / (import - entries alone); with / without
//   for the ranking), so that a machine whose load changes during the run weighs on
//   both alike.
// - FirstScreen: the first page of 操作日志 over 1 000 000 entries, without a
//   filter, for one user, and for a text in the values.
// - LogSize: how large the log grows per 10 000 changes (counter MB): student edits of
//   two fields, and students imported with every value.
#include "changelog/ChangeLogModel.h"
#include "changelog/ChangeLogStore.h"
#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "domain/SchoolYear.h"
#include "evaluations/ScoreStore.h"
#include "import/StudentWrite.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kImported = 10000;
constexpr int kRanked = 2000;
constexpr int kEntries = 1000000;
const qm::SchoolTerm kTerm{QStringLiteral("2023"), QStringLiteral("2024"), QStringLiteral("1")};

void fillCollege(qm::Connection& conn)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('d1', '计算机系', '0')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c1', '软件1901班', 'd1')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c2', '新生2301班', 'd1')"));
    QSqlQuery s(conn.database());
    s.prepare(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES (?, 'c1', ?, ?)"));
    QSqlQuery e(conn.database());
    e.prepare(QStringLiteral("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, STotal) VALUES (?, ?, '2023', "
                             "'2024', '1', ?)"));
    for (int i = 0; i < kRanked; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        s.bindValue(0, id);
        s.bindValue(1, QStringLiteral("2019%1").arg(i, 6, 10, QLatin1Char('0')));
        s.bindValue(2, QStringLiteral("学生%1").arg(i));
        s.exec();
        e.bindValue(0, QStringLiteral("t%1").arg(i));
        e.bindValue(1, id);
        e.bindValue(2, double((i * 7919) % 1000) / 10.0);
        e.exec();
    }
    conn.commitTrans();
}

// A million entries of ten users over a year, as the stores write them.
void fillLog(qm::Connection& conn)
{
    const QString values = QStringLiteral("'{\"StuName\":\"学生' || (n %% 5000) || '\",\"Memo\":\"备注\"}'");
    if (conn.backend() == qm::Backend::SQLite) {
        conn.execute(
            QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < %1) "
                           "INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action, BeforeValues, "
                           "AfterValues) SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 1700000000 + n * 30, 'unixepoch'), "
                           "'teacher' || (n % 10), 'students', 's' || (n % 5000), 'change', %2, %2 FROM k")
                .arg(kEntries)
                .arg(QString(values).replace(QStringLiteral("%%"), QStringLiteral("%"))));
    } else {
        conn.execute(QStringLiteral("INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action, BeforeValues, "
                                    "AfterValues) SELECT to_char(to_timestamp(1700000000 + n * 30) AT TIME ZONE 'UTC', "
                                    "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), 'teacher' || (n % 10), 'students', "
                                    "'s' || (n % 5000), 'change', %2, %2 FROM generate_series(1, %1) AS n")
                         .arg(kEntries)
                         .arg(QString(values).replace(QStringLiteral("%%"), QStringLiteral("%"))));
        conn.execute(QStringLiteral("ANALYZE ChangeLog"));
    }
}

std::unique_ptr<qmtest::PreparedDatabase> g_college[2];
std::unique_ptr<qmtest::PreparedDatabase> g_log[2];

QList<qm::importing::StudentRow> importRows()
{
    QList<qm::importing::StudentRow> rows(kImported);
    for (int i = 0; i < kImported; ++i) {
        rows[i].values[qm::importing::kNoColumn] = QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0'));
        rows[i].values[qm::importing::kNameColumn] = QStringLiteral("新生%1").arg(i);
        rows[i].values[qm::importing::kSexColumn] = QStringLiteral("女");
        rows[i].classId = QStringLiteral("c2");
    }
    return rows;
}

// Removes what a run left, and on PostgreSQL the row versions it left behind too, so that
// every run starts from the same table rather than one grown by the runs before it.
void vacuum(qm::Connection& conn, const QString& tables)
{
    if (conn.backend() == qm::Backend::PostgreSQL)
        conn.execute(QStringLiteral("VACUUM ") + tables);
}

void clearImport(qm::Connection& conn)
{
    conn.execute(QStringLiteral("DELETE FROM students WHERE ClassID = 'c2'"));
    conn.execute(QStringLiteral("DELETE FROM ChangeLog"));
    vacuum(conn, QStringLiteral("students, ChangeLog"));
}

bool importOnce(qm::Connection& conn, const QList<qm::importing::StudentRow>& rows)
{
    const auto written = qm::importing::writeStudents(conn, rows);
    return std::holds_alternative<int>(written) && std::get<int>(written) == kImported;
}

void import(benchmark::State& state, qm::Connection& conn)
{
    const QList<qm::importing::StudentRow> rows = importRows();
    for (auto _ : state) {
        const bool imported = importOnce(conn, rows);
        state.PauseTiming();
        if (!imported)
            state.SkipWithError("import failed");
        clearImport(conn);
        state.ResumeTiming();
    }
}

// The entries an import of importRows() writes: one per student, one for the import.
QList<qm::LogEntry> importEntries()
{
    QList<qm::LogEntry> entries;
    for (const auto& r : importRows())
        entries.append({QStringLiteral("students"),
                        r.values[0],
                        qm::ChangeAction::Add,
                        {},
                        {{QStringLiteral("StuNo"), r.values[0]},
                         {QStringLiteral("StuName"), r.values[1]},
                         {QStringLiteral("Sex"), r.values[2]},
                         {QStringLiteral("ClassID"), r.classId}}});
    entries.append({QStringLiteral("students"),
                    QString(),
                    qm::ChangeAction::Import,
                    {},
                    {{QStringLiteral("students"), kImported}}});
    return entries;
}

void logOnlyOnce(qm::Connection& conn, const QList<qm::LogEntry>& entries)
{
    conn.beginTrans();
    qm::writeLog(conn, entries);
    conn.commitTrans();
}

void clearLog(qm::Connection& conn)
{
    conn.execute(QStringLiteral("DELETE FROM ChangeLog"));
    vacuum(conn, QStringLiteral("ChangeLog"));
}

void logOnly(benchmark::State& state, qm::Connection& conn)
{
    const QList<qm::LogEntry> entries = importEntries();
    for (auto _ : state) {
        logOnlyOnce(conn, entries);
        state.PauseTiming();
        clearLog(conn);
        state.ResumeTiming();
    }
}

void clearRanks(qm::Connection& conn)
{
    conn.execute(QStringLiteral("UPDATE Score SET SOrder = NULL"));
    conn.execute(QStringLiteral("DELETE FROM ChangeLog"));
    vacuum(conn, QStringLiteral("Score, ChangeLog"));
}

void rankOnce(qm::Connection& conn)
{
    benchmark::DoNotOptimize(qm::ScoreStore(conn).rank(kTerm, QStringLiteral("c1")));
}

void rankWithLog(benchmark::State& state, qm::Connection& conn)
{
    for (auto _ : state) {
        rankOnce(conn);
        state.PauseTiming();
        clearRanks(conn);
        state.ResumeTiming();
    }
}

// The ranking as it ran before the log: one statement works out and writes every rank.
void rankWithoutLogOnce(qm::Connection& conn)
{
    const QString sql =
        QStringLiteral("UPDATE Score SET SOrder = ranked.rk FROM ("
                       "SELECT Score.ID AS rid, ROW_NUMBER() OVER (ORDER BY Score.STotal DESC NULLS LAST, %1) AS rk "
                       "FROM Score INNER JOIN students ON Score.StuID = students.StuID "
                       "WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ? AND students.ClassID = ?"
                       ") AS ranked WHERE Score.ID = ranked.rid")
            .arg(conn.orderByText(QStringLiteral("students.StuNo")));
    conn.beginTrans();
    benchmark::DoNotOptimize(conn.execute(sql, {kTerm.firstYear, kTerm.secondYear, kTerm.term, QStringLiteral("c1")}));
    conn.commitTrans();
}

void rankWithoutLog(benchmark::State& state, qm::Connection& conn)
{
    for (auto _ : state) {
        rankWithoutLogOnce(conn);
        state.PauseTiming();
        clearRanks(conn);
        state.ResumeTiming();
    }
}

// The middle of `seconds` (the mean of the two middle ones for an even count).
double median(std::vector<double> seconds)
{
    if (seconds.empty())
        return 0;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t half = seconds.size() / 2;
    return seconds.size() % 2 == 1 ? seconds[half] : (seconds[half - 1] + seconds[half]) / 2;
}

// `first` and `second` one after the other in every iteration, in turn in either order,
// each followed by `clear`, so that a machine busier at one moment than another weighs
// on both alike: the time is both together; the counters give each one's median in
// milliseconds (a moment of another program's load moves a median little) and their
// ratio.
void paired(benchmark::State& state, const std::function<void()>& first, const std::function<void()>& second,
            const std::function<void()>& clear, const char* firstName, const char* secondName)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> firstSeconds;
    std::vector<double> secondSeconds;
    const auto timed = [&](const std::function<void()>& run, std::vector<double>& seconds) {
        const Clock::time_point start = Clock::now();
        run();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        clear();
        return seconds.back();
    };
    for (auto _ : state) {
        if (firstSeconds.size() % 2 == 0)
            state.SetIterationTime(timed(first, firstSeconds) + timed(second, secondSeconds));
        else
            state.SetIterationTime(timed(second, secondSeconds) + timed(first, firstSeconds));
    }
    const double a = median(firstSeconds);
    const double b = median(secondSeconds);
    state.counters[firstName] = 1000 * a;
    state.counters[secondName] = 1000 * b;
    state.counters["ratio"] = b > 0 ? a / b : 0;
}

// The ranking with its log against the one statement it was before the log.
void rankPaired(benchmark::State& state, qm::Connection& conn)
{
    paired(
        state, [&] { rankOnce(conn); }, [&] { rankWithoutLogOnce(conn); }, [&] { clearRanks(conn); }, "withLog_ms",
        "withoutLog_ms");
}

// The import against its entries written alone: the import without its log takes the
// difference, and the log costs import / (import - entries) of it.
void importPaired(benchmark::State& state, qm::Connection& conn)
{
    const QList<qm::importing::StudentRow> rows = importRows();
    const QList<qm::LogEntry> entries = importEntries();
    bool failed = false;
    paired(
        state, [&] { failed = !importOnce(conn, rows) || failed; }, [&] { logOnlyOnce(conn, entries); },
        [&] { clearImport(conn); }, "import_ms", "logOnly_ms");
    if (failed)
        state.SkipWithError("import failed");
    const double import = state.counters["import_ms"];
    const double log = state.counters["logOnly_ms"];
    state.counters["ratio"] = import / (import - log);
}

void firstScreen(benchmark::State& state, qm::Connection& conn, const qm::ChangeLogFilter& filter)
{
    for (auto _ : state) {
        ChangeLogModel model;
        model.reset([&](std::optional<qint64> olderThan, int limit) {
            return qm::ChangeLogStore(conn).page(filter, olderThan, limit);
        });
        if (model.rowCount() != ChangeLogModel::kPageSize)
            state.SkipWithError("no full page");
    }
}

// The bytes ChangeLog and its indexes take.
double logBytes(qm::Connection& conn)
{
    const QString sql =
        conn.backend() == qm::Backend::SQLite
            ? QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name IN (SELECT name FROM sqlite_schema WHERE "
                             "tbl_name = 'ChangeLog')")
            : QStringLiteral("SELECT pg_total_relation_size('changelog')");
    QSqlQuery q = conn.query(sql);
    return q.next() ? q.value(0).toDouble() : 0;
}

// An empty log whose space is given back, so that its size afterwards is what was written.
void emptyLog(qm::Connection& conn)
{
    if (conn.backend() == qm::Backend::PostgreSQL) {
        conn.execute(QStringLiteral("TRUNCATE ChangeLog"));
        return;
    }
    conn.execute(QStringLiteral("DELETE FROM ChangeLog"));
    conn.execute(QStringLiteral("VACUUM"));
}

// How large the log grows per 10 000 changes (the README's table): `write` makes them,
// once; the counter MB is the table with its indexes afterwards.
void logSize(benchmark::State& state, qm::Connection& conn, const std::function<void(qm::Connection&)>& write)
{
    for (auto _ : state) {
        state.PauseTiming();
        emptyLog(conn);
        state.ResumeTiming();
        write(conn);
        state.PauseTiming();
        state.counters["MB"] = logBytes(conn) / 1e6;
        state.ResumeTiming();
    }
}

// 10 000 edits of two fields of a student, as the student store logs each: the duty
// set and the mobile number changed, by a 20-digit record identifier.
void studentEdits(qm::Connection& conn)
{
    conn.beginTrans();
    for (int i = 0; i < kImported; ++i)
        qm::logChanged(
            conn, QStringLiteral("students"), QStringLiteral("2026122604%1").arg(i, 10, 10, QLatin1Char('0')),
            {{QStringLiteral("Duty"), QVariant()},
             {QStringLiteral("Mobile"), QStringLiteral("1809915%1").arg(i % 10000, 4, 10, QLatin1Char('0'))}},
            {{QStringLiteral("Duty"), QStringLiteral("团支书")},
             {QStringLiteral("Mobile"), QStringLiteral("1380013%1").arg(i % 10000, 4, 10, QLatin1Char('0'))}});
    conn.commitTrans();
}

// 10 000 students imported with every value filled, as a registration list gives them.
void fullImport(qm::Connection& conn)
{
    conn.execute(QStringLiteral("DELETE FROM students WHERE ClassID = 'c2'"));
    QList<qm::importing::StudentRow> rows = importRows();
    for (int i = 0; i < kImported; ++i) {
        auto& v = rows[i].values;
        v[3] = QStringLiteral("2005-08-29");
        v[4] = QStringLiteral("共青团员");
        v[5] = QStringLiteral("四川省成都市");
        v[6] = QStringLiteral("汉族");
        v[7] = QStringLiteral("51010420050829%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        v[8] = QStringLiteral("学生公寓3栋602");
        v[9] = QStringLiteral("027-87653602");
        v[10] = QStringLiteral("1809915%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
        v[11] = QStringLiteral("四川省成都市锦江区人民路31号幸福家园11栋2单元1604室");
        v[12] = QStringLiteral("610021");
        v[13] = QStringLiteral("028-83056911");
        v[14] = QStringLiteral("团支书");
        v[15] = QStringLiteral("转专业");
    }
    if (!importOnce(conn, rows))
        throw std::runtime_error("import failed");
}

// The database of one backend, prepared with `fill` when a benchmark first asks for it, so
// that a run filtered to some benchmarks fills only what they use.
using Prepared = std::function<qmtest::PreparedDatabase*(int backend)>;

Prepared preparedOnce(std::unique_ptr<qmtest::PreparedDatabase>* dbs, void (*fill)(qm::Connection&))
{
    return [dbs, fill, tried = std::make_shared<std::array<bool, 2>>()](int i) {
        if (!(*tried)[i]) {
            (*tried)[i] = true;
            dbs[i] = qmtest::preparedIfAvailable(i == 0 ? qmtest::Db::SQLite : qmtest::Db::PostgreSQL, fill);
        }
        return dbs[i].get();
    };
}

void registerOn(const Prepared& prepared, const std::string& name,
                const std::function<void(benchmark::State&, qm::Connection&)>& run, bool manualTime = false)
{
    for (int i = 0; i < 2; ++i) {
        auto* registered = benchmark::RegisterBenchmark((name + (i == 0 ? "/SQLite" : "/PostgreSQL")).c_str(),
                                                        [prepared, i, run](benchmark::State& state) {
                                                            qmtest::PreparedDatabase* db = prepared(i);
                                                            if (!db) {
                                                                state.SkipWithError("backend not available");
                                                                return;
                                                            }
                                                            run(state, db->conn());
                                                        });
        registered->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
        if (manualTime)
            registered->UseManualTime();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Prepared college = preparedOnce(g_college, fillCollege);
    const Prepared log = preparedOnce(g_log, fillLog);
    registerOn(college, "Import/10000/WithLog", import);
    registerOn(college, "Import/10000/LogOnly", logOnly);
    registerOn(college, "Rank/2000/WithLog", rankWithLog);
    registerOn(college, "Rank/2000/WithoutLog", rankWithoutLog);
    registerOn(college, "Import/10000/Paired", importPaired, true);
    registerOn(college, "Rank/2000/Paired", rankPaired, true);
    registerOn(log, "FirstScreen/1000000/NoFilter",
               [](benchmark::State& s, qm::Connection& c) { firstScreen(s, c, {}); });
    registerOn(log, "FirstScreen/1000000/OneUser", [](benchmark::State& s, qm::Connection& c) {
        qm::ChangeLogFilter f;
        f.userNo = QStringLiteral("teacher3");
        firstScreen(s, c, f);
    });
    registerOn(log, "FirstScreen/1000000/Text", [](benchmark::State& s, qm::Connection& c) {
        qm::ChangeLogFilter f;
        f.text = QStringLiteral("学生42");
        firstScreen(s, c, f);
    });
    for (int i = 0; i < 2; ++i) {
        const std::string backend = i == 0 ? "/SQLite" : "/PostgreSQL";
        const auto size = [college, i](const char* name, void (*write)(qm::Connection&)) {
            benchmark::RegisterBenchmark(name,
                                         [college, i, write](benchmark::State& state) {
                                             qmtest::PreparedDatabase* db = college(i);
                                             if (!db) {
                                                 state.SkipWithError("backend not available");
                                                 return;
                                             }
                                             logSize(state, db->conn(), write);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        };
        size(("LogSize/10000/StudentEdits" + backend).c_str(), studentEdits);
        size(("LogSize/10000/ImportedStudents" + backend).c_str(), fullImport);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& d : g_college)
        d.reset();
    for (auto& d : g_log)
        d.reset();
    return 0;
}
