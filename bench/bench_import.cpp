// The student import of 10 000 new students into a college that holds 5 000: the
// preview from choosing the file to the filled grid (a workbook written by
// openpyxl, and the same rows as UTF-8 CSV), and the write of all of them in one
// transaction, on SQLite and (when QUILLMERE_TEST_PG names a server) PostgreSQL.
// QM_IMPORT_ROWS gives another number of rows (100000 for the largest files).
// FaultyOnly: 只显示有错误的行 turned on and off again on a grid of a checked
// preview of 10 000 and 100 000 rows, one in ten of them faulty.
#include "controls/KeyedTree.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "import/FrmImport.h"
#include "import/PreviewModel.h"
#include "import/StudentWrite.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Read once, before main starts. It sizes the generated files, is the number the previews and
// writes are checked against, and is part of the benchmark names. A value that is not a number
// gives 0.
const int kRows = qEnvironmentVariableIsSet("QM_IMPORT_ROWS") ? qEnvironmentVariableIntValue("QM_IMPORT_ROWS") : 10000;
constexpr int kStored = 5000;

// Puts the stored students into c1 and leaves c2 empty for the import, which lets write clear its
// own rows by class alone. The stored numbers run from 2019000000 to 2019004999, apart from the
// imported ones that begin with 2023.
void fill(qm::Connection& conn)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('d1', '计算机系', '0')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c1', '软件1901班', 'd1')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c2', '新生2301班', 'd1')"));
    QSqlQuery q(conn.database());
    q.prepare(
        QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex) VALUES (?, 'c1', ?, ?, '男')"));
    for (int i = 0; i < kStored; ++i) {
        q.bindValue(0, QStringLiteral("2019%1").arg(i, 16, 10, QLatin1Char('0')));
        q.bindValue(1, QStringLiteral("2019%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(2, QStringLiteral("老生%1").arg(i));
        q.exec();
    }
    conn.commitTrans();
    // The benchmarks do not use this connection: Open connects the session's own with the same
    // settings.
    conn.close();
}

// Null when a backend is not available; the benchmarks check for that and skip. The registered
// lambdas hold raw pointers to these objects.
std::unique_ptr<qmtest::PreparedDatabase> g_sqlite;
std::unique_ptr<qmtest::PreparedDatabase> g_pg;
// Paths set by makeFiles; the files lie in main's temporary directory and vanish with it.
QString g_workbook;
QString g_csv;

// The window open on the backend with the new class chosen in its tree.
struct Open
{
    // Points the one session connection at this backend before the window is created. As that
    // connection is shared, only one Open may exist at a time.
    explicit Open(const qmtest::PreparedDatabase& b)
    {
        qm::session::Conn().close();
        qm::session::Conn().setSettings(b.settings());
        qm::session::Conn().open();
        window = std::make_unique<FrmImport>();
        window->show();
        auto* tree = window->findChild<qm::ui::KeyedTree*>(QStringLiteral("TreeView1"));
        // Node keys are the ClassID with an "a" in front: ad1 is the department and ac2 the empty
        // class that receives the students.
        tree->setNodeExpanded(QStringLiteral("ad1"), true);
        tree->selectNode(QStringLiteral("ac2"));
    }
    ~Open()
    {
        // The window goes first: as a member it would otherwise be destroyed only after this body,
        // with the connection already closed.
        window.reset();
        qm::session::Conn().close();
    }
    std::unique_ptr<FrmImport> window;
};

// Times openFile alone, since the window is opened before the loop. The file decides whether this
// measures the workbook or the CSV.
void preview(benchmark::State& state, const qmtest::PreparedDatabase* b, const QString& file)
{
    if (!b) {
        state.SkipWithError("backend not available");
        return;
    }
    Open w(*b);
    for (auto _ : state) {
        w.window->openFile(file);
        // A preview that is missing or has fewer ready rows than were generated would give a
        // meaningless time, so the run is marked as failed.
        if (!w.window->preview() || w.window->preview()->readyCount() != kRows)
            state.SkipWithError("the rows were not all ready");
    }
}

// Times writeStudents alone: the workbook is read before the loop, and the clean-up after each
// write is kept off the clock.
void write(benchmark::State& state, const qmtest::PreparedDatabase* b)
{
    if (!b) {
        state.SkipWithError("backend not available");
        return;
    }
    Open w(*b);
    w.window->openFile(g_workbook);
    const QList<qm::importing::StudentRow> rows = w.window->preview()->rows;
    for (auto _ : state) {
        const qm::importing::WriteOutcome written = qm::importing::writeStudents(qm::session::Conn(), rows);
        // The outcome is a variant whose int is the number of rows written. The alternative is
        // tested first because std::get throws on any other.
        if (!std::holds_alternative<int>(written) || std::get<int>(written) != kRows)
            state.SkipWithError("not all written");
        state.PauseTiming();
        // Each repetition writes into the same college: the rows written and their
        // change log entries are removed, and on PostgreSQL vacuumed away, so that the
        // next write's unique checks do not walk the dead index entries of this one's
        // numbers and the log does not grow from one repetition to the next.
        qm::session::Conn().execute(QStringLiteral("DELETE FROM students WHERE ClassID = 'c2'"));
        qm::session::Conn().execute(QStringLiteral("DELETE FROM ChangeLog"));
        if (qm::session::Conn().backend() == qm::Backend::PostgreSQL) {
            // PostgreSQL refuses VACUUM inside a transaction block, so it runs as a statement of
            // its own, one table at a time, after the deletes.
            QSqlQuery vacuum(qm::session::Conn().database());
            for (const char* table : {"students", "ChangeLog"})
                if (!vacuum.exec(QStringLiteral("VACUUM ") + QLatin1String(table)))
                    state.SkipWithError("VACUUM failed");
        }
        state.ResumeTiming();
    }
}

// One pass turns the filter on and then off, so the time reported is for both switches together,
// including the view's handling of the events they cause.
void faultyOnly(benchmark::State& state)
{
    const int n = int(state.range(0));
    qm::importing::Preview preview;
    preview.rows.resize(n);
    for (int i = 0; i < n; ++i) {
        preview.rows[i].line = i + 2;
        preview.rows[i].values[qm::importing::kNoColumn] = QString::number(2023000000 + i);
        // Rows 0, 10, 20 and so on are faulty.
        if (i % 10 == 0)
            preview.rows[i].errors << QStringLiteral("缺少姓名");
    }
    qm::importing::PreviewModel model;
    // The model is given the preview's address, so the preview is declared before it and destroyed
    // after it.
    model.setPreview(&preview);
    QTableView view;
    view.setModel(&model);
    view.resize(1000, 600);
    view.show();
    // Works off the events of the first showing, which would otherwise fall into the first timed
    // pass.
    QApplication::processEvents();
    for (auto _ : state) {
        model.setFaultyOnly(true);
        QApplication::processEvents();
        // Rounds up because row 0 is faulty: 10 000 rows hold 1 000 faulty ones, and 10 001 would
        // hold 1 001.
        if (model.rowCount() != (n + 9) / 10)
            state.SkipWithError("not the faulty rows");
        model.setFaultyOnly(false);
        QApplication::processEvents();
    }
}

// Writes both input files with kRows students each and sets their paths. Returns false if either
// cannot be made, and main then stops before any database is prepared.
bool makeFiles(const QTemporaryDir& dir)
{
    g_workbook = dir.filePath(QStringLiteral("students.xlsx"));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QM_WORKBOOKS_SCRIPT), QStringLiteral("class"),
                                                  g_workbook, QString::number(kRows), QStringLiteral("0")});
    // Waits up to five minutes; a script that does not start, runs out of time or exits with an
    // error ends the benchmark.
    if (!py.waitForFinished(300000) || py.exitCode() != 0) {
        std::fprintf(stderr, "workbooks.py failed: %s\n", py.readAllStandardError().constData());
        return false;
    }
    // The same rows as CSV text.
    g_csv = dir.filePath(QStringLiteral("students.csv"));
    QFile csv(g_csv);
    if (!csv.open(QIODevice::WriteOnly))
        return false;
    csv.write("学号,姓名,性别,出生日期,身份证号,移动电话,家庭地址\r\n");
    // The weights for the check character of an identity card number, one for each of its first 17
    // digits.
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    for (int i = 1; i <= kRows; ++i) {
        const QDate birth = QDate(2005, 1, 1).addDays(i % 700);
        QString id = QStringLiteral("320102") + birth.toString(QStringLiteral("yyyyMMdd")) +
                     QStringLiteral("%1").arg(i % 1000, 3, 10, QLatin1Char('0'));
        int sum = 0;
        for (int k = 0; k < 17; ++k)
            sum += (id.at(k).unicode() - '0') * kWeights[k];
        // The weighted sum modulo 11 picks the 18th character. For i = 1 the digits
        // 32010220050102001 sum to 92, 92 % 11 = 4, and position 4 of the table is 8.
        id += QLatin1Char("10X98765432"[sum % 11]);
        // Each arg call fills the lowest marker left, so the order of the calls matters; %2 occurs
        // twice and gets the same number in the name and the address. Row 1 begins
        // 2023000001,学生1,男,2005-01-02 and has the telephone number 13800000001.
        csv.write(QStringLiteral("2023%1,学生%2,%3,%4,%5,138%6,\"江苏省南京市鼓楼区中山路 %2 号\"\r\n")
                      .arg(i, 6, 10, QLatin1Char('0'))
                      .arg(i)
                      .arg(i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                      .arg(birth.toString(QStringLiteral("yyyy-MM-dd")), id)
                      .arg(i, 8, 10, QLatin1Char('0'))
                      .toUtf8());
    }
    return true;
}

// The console output, and the medians of the writes kept to print their ratio at the end.
class MedianReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The function name leaves out the iteration and repetition suffixes, so the key is
        // exactly the registered name. The two sizes of FaultyOnly share one key, which printRatio
        // does not look up.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
                m_medians[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints PostgreSQL's median over SQLite's, so 900 ms against 600 ms gives 1.50x. Nothing is
    // printed unless both backends were measured. The name is put together as in main's
    // registration.
    void printRatio() const
    {
        const std::string write = "Write" + std::to_string(kRows) + "/";
        const auto sqlite = m_medians.find(write + "SQLite");
        const auto pg = m_medians.find(write + "PostgreSQL");
        if (sqlite == m_medians.end() || pg == m_medians.end())
            return;
        std::printf("Write of %d rows: SQLite median %.0f ms, PostgreSQL median %.0f ms, ratio %.2fx\n", kRows,
                    sqlite->second, pg->second, pg->second / sqlite->second);
    }

private:
    std::map<std::string, double> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Must live until the benchmarks have run, because they open the files in it.
    QTemporaryDir dir;
    if (!dir.isValid() || !makeFiles(dir))
        return 1;
    g_sqlite = qmtest::preparedIfAvailable(qmtest::Db::SQLite, fill);
    g_pg = qmtest::preparedIfAvailable(qmtest::Db::PostgreSQL, fill);

    for (const auto& [name, backend] : {std::pair{"SQLite", g_sqlite.get()}, std::pair{"PostgreSQL", g_pg.get()}}) {
        // A plain copy for the lambdas to capture: before C++20 a structured binding cannot be
        // captured.
        const qmtest::PreparedDatabase* b = backend;
        const std::string rows = std::to_string(kRows) + "/";
        benchmark::RegisterBenchmark((std::string("PreviewWorkbook") + rows + name).c_str(),
                                     [b](benchmark::State& s) { preview(s, b, g_workbook); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("PreviewCsv") + rows + name).c_str(),
                                     [b](benchmark::State& s) { preview(s, b, g_csv); })
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
        // One iteration per repetition: each of the five samples is a single write, made in a
        // newly opened window.
        benchmark::RegisterBenchmark((std::string("Write") + rows + name).c_str(),
                                     [b](benchmark::State& s) { write(s, b); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    benchmark::RegisterBenchmark("FaultyOnly", faultyOnly)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    benchmark::Shutdown();
    // The databases are released while the QApplication still exists, not during static
    // destruction after main.
    g_sqlite.reset();
    g_pg.reset();
    return 0;
}
