// A record window showing "<全部>" for a class of 2 000 students with 10 prizes
// each (20 000 rows): the time to the painted first page of the grid, to the grid
// read to its end page by page, and to the store's whole result set alone, against
// a bare forward-only QSqlQuery reading every value of the same statement, on
// SQLite and (when QUILLMERE_TEST_PG names a server) PostgreSQL. The ratios to the
// bare query are the figures to watch.
#include "BenchSupport.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/RecordGrid.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/RecordsetModel.h"
#include "domain/Session.h"
#include "records/FrmRecord.h"
#include "records/RecordStore.h"
#include "session/ClassStudentPane.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The two constants multiply to the 20 000 rows that windowToTheEnd, storeAll and bareQuery
// compare against. The benchmark names registered in main spell 20000 out as text, so they need
// changing together with these.
constexpr int kStudents = 2000;
constexpr int kRecordsEach = 10;

// Fills one class tree, d1 with c1 below it, and puts all students into c1, so that choosing c1
// selects every row. One transaction spans the inserts, which spares a commit per row, and both
// prepared statements are reused with new bindings on each pass. A student is inserted before the
// prizes that refer to it.
void fill(qm::Connection& conn)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('d1', '计算机系', '0')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c1', '软件2301班', 'd1')"));
    QSqlQuery student(conn.database());
    student.prepare(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES (?, 'c1', ?, ?)"));
    QSqlQuery prize(conn.database());
    prize.prepare(QStringLiteral("INSERT INTO Prize (ID, StuID, PDate, PReason, PDetail) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < kStudents; ++i) {
        // The counter is padded with zeros to 16 digits, so each key has 20 characters: student 7
        // becomes 20260000000000000007.
        const QString stuId = QStringLiteral("2026%1").arg(i, 16, 10, QLatin1Char('0'));
        student.bindValue(0, stuId);
        student.bindValue(1, QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')));
        student.bindValue(2, QStringLiteral("学生%1").arg(i));
        student.exec();
        for (int r = 0; r < kRecordsEach; ++r) {
            // The key joins the student number in 14 digits with the record number in 2, so
            // student 7, record 3 gives 20270000000000000703. Keys stay unique as long as
            // kRecordsEach is at most 100.
            prize.bindValue(
                0, QStringLiteral("2027%1%2").arg(i, 14, 10, QLatin1Char('0')).arg(r, 2, 10, QLatin1Char('0')));
            prize.bindValue(1, stuId);
            // Record 0 of each student has no date, which gives the NULLS LAST clause rows to
            // sort. For the others r serves as the month, so r = 3 gives 2024-03-15; an r above 12
            // would no longer make a valid date.
            prize.bindValue(2, r == 0 ? QVariant()
                                      : QVariant(QStringLiteral("2024-%1-15").arg(r, 2, 10, QLatin1Char('0'))));
            prize.bindValue(3, QStringLiteral("校级一等奖学金"));
            prize.bindValue(4, QStringLiteral("2023—2024学年第一学期综合测评成绩优秀，获校级一等奖学金。"));
            prize.exec();
        }
    }
    conn.commitTrans();
}

// The statement the store runs for "<全部>".
QString allRecordsSql(const qm::Connection& conn)
{
    // Prize.ID closes the sort so that records with equal dates still have one fixed order. The
    // class stays a bound parameter, while the ordering by student number is text supplied by the
    // connection.
    return QStringLiteral("SELECT Prize.*, students.StuNo, students.StuName FROM Prize "
                          "INNER JOIN students ON Prize.StuID = students.StuID WHERE students.ClassID = ? "
                          "ORDER BY %1, Prize.PDate DESC NULLS LAST, Prize.ID")
        .arg(conn.orderByText(QStringLiteral("students.StuNo")));
}

// Opening the window and choosing class c1 happen before the loop and are not timed. The tree keys
// are the class IDs with an "a" in front, so ac1 stands for c1, and its parent ad1 is expanded
// first.
void windowAll(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    qmbench::Session session(b);
    FrmPrize window;
    window.show();
    qm::ui::ClassStudentPane& pane = window.pane();
    pane.tree().setNodeExpanded(QStringLiteral("ad1"), true);
    pane.tree().selectNode(QStringLiteral("ac1"));
    emit pane.tree().nodeChosen(QStringLiteral("ac1"));
    auto* grid = window.findChild<qm::ui::RecordGrid*>(QStringLiteral("DataGrid1"));
    for (auto _ : state) {
        // Emitting the list's signal reopens the records on each iteration without a change of
        // selection.
        emit pane.list().entryChosen(); // "<全部>" is current
        // repaint() paints before it returns, whereas update() would only queue a paint for an
        // event loop that does not run here.
        grid->viewport()->repaint();
        if (window.records().recordCount() == 0)
            state.SkipWithError("grid empty");
    }
    state.counters["rows"] = window.records().recordCount();
}

// The same, then every further page read as the grid scrolls to the end.
void windowToTheEnd(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    qmbench::Session session(b);
    FrmPrize window;
    window.show();
    qm::ui::ClassStudentPane& pane = window.pane();
    pane.tree().setNodeExpanded(QStringLiteral("ad1"), true);
    pane.tree().selectNode(QStringLiteral("ac1"));
    emit pane.tree().nodeChosen(QStringLiteral("ac1"));
    auto* grid = window.findChild<qm::ui::RecordGrid*>(QStringLiteral("DataGrid1"));
    // The reference is taken once, so it relies on the grid keeping the same model object through
    // all the reopenings below.
    qm::RecordsetModel& model = *grid->recordsetModel();
    for (auto _ : state) {
        emit pane.list().entryChosen();
        // The model is asked for its pages directly, with the root index, until it has no more;
        // the paint that follows then works on the complete set.
        while (model.canFetchMore({}))
            model.fetchMore({});
        grid->viewport()->repaint();
        if (window.records().recordCount() != kStudents * kRecordsEach)
            state.SkipWithError("grid not filled");
    }
    state.counters["rows"] = window.records().recordCount();
}

// Measures the store without any window. The Recordset is local to the iteration, so destroying it
// is part of the measured time.
void storeAll(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    qmbench::Session session(b);
    qm::RecordStore store(qm::session::Conn(), qm::records::kPrizeKind);
    int rows = 0;
    for (auto _ : state) {
        qm::Recordset rs;
        store.openForClass(rs, QStringLiteral("c1"));
        rows = rs.recordCount();
    }
    // Checked once after the loop, so the count is that of the last iteration.
    if (rows != kStudents * kRecordsEach)
        state.SkipWithError("rows missing");
    state.counters["rows"] = rows;
}

// The baseline for the other three. Passing each value to DoNotOptimize keeps the compiler from
// dropping reads whose results are not used.
void bareQuery(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    qmbench::Session session(b);
    qm::Connection& conn = qm::session::Conn();
    const QString sql = allRecordsSql(conn);
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery q = conn.query(sql, {QStringLiteral("c1")});
        const int columns = q.record().count();
        rows = 0;
        while (q.next()) {
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(q.value(c));
            ++rows;
        }
    }
    if (rows != kStudents * kRecordsEach)
        state.SkipWithError("rows missing");
    state.counters["rows"] = rows;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin. A value set from
    // outside is kept, so the windows can still be shown on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The benchmark functions receive their database by reference, so this object has to live
    // until RunSpecifiedBenchmarks() has returned.
    const qmbench::Backends backends(fill);
    qmbench::registerPerBackend(backends, "AllRecords20000/Window", windowAll);
    qmbench::registerPerBackend(backends, "AllRecords20000/WindowToTheEnd", windowToTheEnd);
    qmbench::registerPerBackend(backends, "AllRecords20000/Store", storeAll);
    qmbench::registerPerBackend(backends, "AllRecords20000/BareQuery", bareQuery);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
