// Evaluations at scale, on SQLite and (when QUILLMERE_TEST_PG names a server)
// PostgreSQL:
// - 计算名次 for a class of 2 000 evaluated students: through the window and
//   through the store alone (one statement in one transaction), against one update
//   per row without a transaction;
// - the card after a student is chosen, among 100 000 students with 8 terms of
//   evaluations each (800 000 rows). The plan of the card's query is printed.
#include "BenchSupport.h"
#include "controls/KeyedTree.h"
#include "controls/MessageBox.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "evaluations/FrmScore.h"
#include "evaluations/ScoreStore.h"
#include "session/ClassStudentPane.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// The class to be ranked is the first 2 000 of the 100 000 students, and 100 000 students times 8
// terms give the 800 000 rows named in the card benchmark.
constexpr int kClassSize = 2000;
constexpr int kStudents = 100000;
constexpr int kTerms = 8;

// Rows made by the database itself: a numbers table of 1..n from a recursive
// query (SQLite) or generate_series (PostgreSQL).
QString numbers(const qm::Connection& conn, int n)
{
    // Both branches return one column named n, so fill can use either as a subquery. In the
    // recursive form a row n adds n + 1 while n is below the limit: for 3 it yields 1, 2, 3. The
    // count must be at least 1, because the recursive form always yields its first row while
    // generate_series(1, 0) yields none.
    if (conn.backend() == qm::Backend::PostgreSQL)
        return QStringLiteral("SELECT g AS n FROM generate_series(1, %1) AS g").arg(n);
    return QStringLiteral("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < %1) "
                          "SELECT n FROM s")
        .arg(n);
}

void fill(qm::Connection& conn)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('d1', '计算机系', '0')"));
    // c1 holds the first 2 000 students, c2 the rest.
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c1', '软件2301班', 'd1')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c2', '其余', 'd1')"));
    // Adding 1000000 gives every student number seven digits, from N1000001 to N1100000, so that
    // text order follows n. The numbers query is substituted last, after the class size.
    conn.execute(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) SELECT 's' || n, "
                                "CASE WHEN n <= %1 THEN 'c1' ELSE 'c2' END, 'N' || (1000000 + n), '学生' || n "
                                "FROM (%2) AS numbers")
                     .arg(kClassSize)
                     .arg(numbers(conn, kStudents)));
    // Terms t = 0..7: 2022–2023 一 … 2025–2026 二.
    for (int t = 0; t < kTerms; ++t) {
        // Two terms share a school year through the integer division: t = 6 and t = 7 both give
        // 2025, with 2026 as the second year, and the parity of t selects 一 or 二.
        const int first = 2022 + t / 2;
        // STotal spreads the totals over 0 to 99: n = 3 gives 111 % 100 = 11. Since 37 and 100
        // share no factor, each total occurs 20 times among the 2 000 students of c1, so the
        // ranking has many ties to settle. SOrder starts at 0, meaning not yet ranked. The space
        // in "% 100" keeps arg() from reading it as a place marker.
        conn.execute(QStringLiteral("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, SMoral, SMoralPer, SMind, "
                                    "SMindPer, SGmy, SGmyPer, STotal, SOrder, SMemo) SELECT 'e%1_' || n, 's' || n, "
                                    "'%2', '%3', '%4', 80, 20, 85, 70, 90, 10, (n * 37) % 100, 0, '' "
                                    "FROM (%5) AS numbers")
                         .arg(t)
                         .arg(first)
                         .arg(first + 1)
                         .arg(t % 2 == 0 ? QStringLiteral("一") : QStringLiteral("二"))
                         .arg(numbers(conn, kStudents)));
    }
    conn.commitTrans();
    // Gives the planner statistics on the filled tables, on which the printed plan and the timings
    // of the queries depend.
    conn.execute(QStringLiteral("ANALYZE Score"));
    conn.execute(QStringLiteral("ANALYZE students"));
}

// Answers every message with Yes at once, so no dialog waits for a user in the middle of a
// measurement.
class Silent final : public qm::ui::MessagePresenter
{
public:
    qm::ui::Answer present(QWidget*, const QString&, qm::ui::Icon) override { return qm::ui::Answer::Yes; }
};

// An evaluation window with class c1 chosen, ready for a benchmark. The member order matters: the
// session and the message scope are in place before the constructor body creates the window, and
// the scope holds a pointer to silent, so silent is declared before it. Destruction runs the other
// way, with the window going first.
struct Window
{
    explicit Window(const qmtest::PreparedDatabase& b) : session(b), scope(&silent)
    {
        // The date is fixed so that the result does not depend on the day of the run. rankWindow
        // checks the 二 term of 2025, so that is the term the window has to select for this date.
        window = std::make_unique<FrmScore>(nullptr, QDate(2026, 3, 1));
        window->show();
        qm::ui::KeyedTree& tree = window->pane().tree();
        tree.setNodeExpanded(QStringLiteral("ad1"), true);
        tree.selectNode(QStringLiteral("ac1"));
        emit tree.nodeChosen(QStringLiteral("ac1"));
    }
    ~Window() { window.reset(); }
    qmbench::Session session;
    Silent silent;
    qm::ui::MessageSeam::Scope scope;
    std::unique_ptr<FrmScore> window;
};

// Finds the button by object name and calls its click slot by name, so the concrete button type is
// not needed here. The call is direct within one thread, so the ranking triggered by the click
// falls inside the timed iteration.
void rankWindow(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    Window w(b);
    auto* order = w.window->findChild<QWidget*>(QStringLiteral("cmdOrder"));
    for (auto _ : state)
        QMetaObject::invokeMethod(order, "click");
    // The highest rank equals the class size only if tied students get ranks of their own. The 20
    // students with the lowest total would otherwise share rank 1981, and the check would fail.
    QSqlQuery q = qm::session::Conn().query(
        QStringLiteral("SELECT MAX(SOrder) FROM Score WHERE SYear1 = '2025' AND STerm = ? AND StuID IN "
                       "(SELECT StuID FROM students WHERE ClassID = 'c1')"),
        {QStringLiteral("二")});
    if (!q.next() || q.value(0).toInt() != kClassSize)
        state.SkipWithError("class not ranked");
}

// Ranks the same term and class as rankWindow with no window involved. The value returned by
// rank() is compared with the class size on each iteration.
void rankStore(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    qmbench::Session session(b);
    qm::ScoreStore store(qm::session::Conn());
    const qm::SchoolTerm term{QStringLiteral("2025"), QStringLiteral("2026"), QStringLiteral("二")};
    for (auto _ : state)
        if (store.rank(term, QStringLiteral("c1")) != kClassSize)
            state.SkipWithError("class not ranked");
}

// One update per row, without a transaction, in the order of the ranking query.
void rankPerRow(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    Window w(b);
    qm::Connection& conn = qm::session::Conn();
    // Equal totals are ordered by student number, so each of the 2 000 rows has a definite place
    // and the numbering below is repeatable.
    const QString select =
        QStringLiteral("SELECT Score.ID FROM Score INNER JOIN students ON Score.StuID = students.StuID "
                       "WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ? AND students.ClassID = ? "
                       "ORDER BY Score.STotal DESC NULLS LAST, %1")
            .arg(conn.orderByText(QStringLiteral("students.StuNo")));
    for (auto _ : state) {
        // All the IDs are collected first, so that no update touches Score while the query is
        // still walking over it.
        QStringList ids;
        QSqlQuery q = conn.query(
            select, {QStringLiteral("2025"), QStringLiteral("2026"), QStringLiteral("二"), QStringLiteral("c1")});
        while (q.next())
            ids << q.value(0).toString();
        int rank = 0;
        // The increment comes before the use, so ranks run from 1 to 2000. With no transaction
        // open, each UPDATE is committed by itself, and that is the cost this benchmark shows.
        for (const QString& id : ids)
            conn.execute(QStringLiteral("UPDATE Score SET SOrder = ? WHERE ID = ?"), {++rank, id});
        if (rank != kClassSize)
            state.SkipWithError("class not ranked");
    }
}

// Building the window is left out of the timing. The step of 7919 moves across the whole student
// range instead of along neighbouring rows: the first students asked for are s1, s7920 and s15839.
void cardChosen(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    Window w(b);
    int i = 0;
    for (auto _ : state)
        w.window->ShowScoreDetail(QStringLiteral("s%1").arg(1 + (i++ * 7919) % kStudents));
}

// Accepts null for a backend that is not available and prints nothing then. It opens a connection
// of its own from the database settings, so it needs no session. The statement has literal values
// in place of parameters, and its student and term exist in the filled data.
void printPlan(const qmtest::PreparedDatabase* b, const char* name)
{
    if (!b)
        return;
    qm::Connection conn;
    conn.setSettings(b->settings());
    conn.open();
    // The store's card statement.
    const QString card =
        QStringLiteral(
            "SELECT %1 FROM Score WHERE SYear1 = '2025' AND SYear2 = '2026' AND STerm = '二' AND StuID = 's4711'")
            .arg(qm::ScoreStore::columns().join(QStringLiteral(", ")));
    QSqlQuery q = conn.query((conn.backend() == qm::Backend::PostgreSQL ? QStringLiteral("EXPLAIN ")
                                                                        : QStringLiteral("EXPLAIN QUERY PLAN ")) +
                             card);
    std::printf("card query plan on %s:\n", name);
    // Takes the last column because it holds the readable text on both backends: SQLite puts the
    // detail after its numeric columns, and PostgreSQL returns a single column.
    while (q.next())
        std::printf("  %s\n", qPrintable(q.value(q.record().count() - 1).toString()));
    conn.close();
}

} // namespace

int main(int argc, char** argv)
{
    // The platform has to be chosen before QApplication is constructed, and a value already in the
    // environment takes precedence.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Declared after the application object and before the registrations: the benchmarks use these
    // databases by reference, and they are released before the application is.
    const qmbench::Backends backends(fill);
    printPlan(backends.sqlite.get(), "SQLite");
    printPlan(backends.pg.get(), "PostgreSQL");
    qmbench::registerPerBackend(backends, "Rank2000/Window", rankWindow);
    qmbench::registerPerBackend(backends, "Rank2000/Store", rankStore);
    qmbench::registerPerBackend(backends, "Rank2000/UpdatePerRow", rankPerRow);
    // One card is a lookup for a single student, so it is reported in microseconds, a finer unit
    // than the ranking runs need.
    qmbench::registerPerBackend(backends, "CardAmong800000", cardChosen, benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
