// Loading the class tree of 200 departments x 10 classes (2 200 rows of Classes)
// into a keyed tree: LoadClassTree (one statement, the hierarchy built in memory)
// against the per-entry algorithm (a result set per level and a count query per
// entry), on SQLite and (when QUILLMERE_TEST_PG names a server) PostgreSQL. Prints
// the medians of the repetitions and, at the end, how many times faster the
// one-statement load is on each backend.
#include "classes/ClassStore.h"
#include "controls/KeyedTree.h"
#include "data/Connection.h"
#include "session/LoadClassTree.h"
#include "support/PerEntryClassTree.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Every department is a row of its own, so the table gets 200 + 200 x 10 = 2 200 rows.
constexpr int kDepartments = 200;
constexpr int kClassesEach = 10;

// Fills Classes inside one transaction, so that the backend does not commit once per row. Each
// class row names its department through UpperID, which is why a department goes in before its
// classes: add returns the id they need.
void fill(qm::Connection& conn)
{
    const QStringList words = {"电子",     "机械",     "计算机", "外语", "数学", "物理", "化学",
                               "经济管理", "艺术",     "建筑",   "土木", "中文", "历史", "医学",
                               "法学",     "Software", "Design", "生物", "环境", "体育"};
    conn.beginTrans();
    QSqlQuery q(conn.database());
    q.prepare(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"));
    int serial = 0;
    const auto add = [&](const QString& name, const QString& upper) {
        // The serial is padded to seven digits, so every id has the same length of 20: the first
        // row gets 20260101000000000001 and the last ends in 2200.
        const QString id = QStringLiteral("2026010100000%1").arg(++serial, 7, 10, QLatin1Char('0'));
        q.bindValue(0, id);
        q.bindValue(1, name);
        q.bindValue(2, upper);
        q.exec();
        return id;
    };
    // The 20 words repeat ten times, and the quotient numbers the rounds: d = 45 takes word 5 and
    // 45 / 20 + 1 = 3, giving 物理系3. Its classes are 物理2301班 to 物理2310班, names that recur under the
    // other 物理 departments, so only the ids tell them apart.
    for (int d = 0; d < kDepartments; ++d) {
        const QString& word = words.at(d % words.size());
        const QString dept = add(QStringLiteral("%1系%2").arg(word).arg(d / words.size() + 1), QStringLiteral("0"));
        for (int c = 0; c < kClassesEach; ++c)
            add(QStringLiteral("%1%2班").arg(word).arg(2301 + c), dept);
    }
    conn.commitTrans();
}

// Null when the backend is not available. The registered benchmarks keep raw pointers into these,
// so they must stay set until the run is over.
std::unique_ptr<qmtest::PreparedDatabase> g_sqlite;
std::unique_ptr<qmtest::PreparedDatabase> g_pg;

enum class Loader
{
    OneStatement,
    PerEntryCount
};

// Times one loader on one backend. Each pass builds a new tree, adds the root a0 and hangs the
// classes below it; reading the rows from the database is part of the measured time for both
// loaders.
void loadTree(benchmark::State& state, qmtest::PreparedDatabase* f, Loader loader)
{
    if (!f) {
        state.SkipWithError("backend not available");
        return;
    }
    // Made once, before the timed loop, so that preparing the images does not count towards either
    // loader.
    const qm::ui::ImageList images = qm::ui::ImageList::classTree();
    int nodes = 0;
    for (auto _ : state) {
        // Constructed and destroyed within the pass: no nodes carry over, and both loaders bear
        // the same cost for it.
        qm::ui::KeyedTree tree;
        tree.setImageList(images);
        tree.addNode(QString(), QStringLiteral("a0"), QStringLiteral("Fernhollow"), QStringLiteral("imgGlobalFolder"));
        tree.setNodeExpanded(QStringLiteral("a0"), true);
        if (loader == Loader::OneStatement)
            qm::ui::LoadClassTree(tree, QStringLiteral("a0"), qm::ClassStore(f->conn()).all());
        else
            qmtest::perEntryClassTree(tree, QStringLiteral("a0"), f->conn());
        nodes = tree.nodeCount();
    }
    // Reported beside the times, so that the two loaders can be seen to have built trees of the
    // same size.
    state.counters["nodes"] = nodes;
}

// The console output, and the medians kept to print the ratios at the end.
class MedianReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only the median aggregate of a benchmark is kept. A skipped benchmark leaves no entry,
        // and printRatios then passes over its backend.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
                m_medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Divides the per-entry median by the one-statement median: 40 ms against 8 ms prints 5.0x.
    // The names looked up must match those registered in main, and the "ms" holds because main
    // registers every case in milliseconds.
    void printRatios() const
    {
        for (const char* backend : {"SQLite", "PostgreSQL"}) {
            const auto one = m_medians.find(std::string("LoadClassTree/") + backend);
            const auto per = m_medians.find(std::string("PerEntryCount/") + backend);
            if (one == m_medians.end() || per == m_medians.end())
                continue;
            std::printf("%s: LoadClassTree median %.2f ms, per-entry count median %.2f ms, ratio %.1fx\n", backend,
                        one->second, per->second, per->second / one->second);
        }
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin on construction. A value
    // already set in the environment is kept.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_sqlite = qmtest::preparedIfAvailable(qmtest::Db::SQLite, fill);
    g_pg = qmtest::preparedIfAvailable(qmtest::Db::PostgreSQL, fill);
    const struct
    {
        const char* name;
        qmtest::PreparedDatabase* fixture;
        Loader loader;
    } cases[] = {
        {"LoadClassTree/SQLite", g_sqlite.get(), Loader::OneStatement},
        {"PerEntryCount/SQLite", g_sqlite.get(), Loader::PerEntryCount},
        {"LoadClassTree/PostgreSQL", g_pg.get(), Loader::OneStatement},
        {"PerEntryCount/PostgreSQL", g_pg.get(), Loader::PerEntryCount},
    };
    // Registration only stores the lambda; it runs later, so it copies the pointer and the loader
    // instead of referring to the loop's variable.
    for (const auto& c : cases) {
        qmtest::PreparedDatabase* f = c.fixture;
        const Loader loader = c.loader;
        benchmark::RegisterBenchmark(c.name, [f, loader](benchmark::State& s) { loadTree(s, f, loader); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(10)
            ->ReportAggregatesOnly(true);
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    // Released here, while the QApplication still exists; left to static destruction, the
    // databases would outlive it.
    g_sqlite.reset();
    g_pg.reset();
    return 0;
}
