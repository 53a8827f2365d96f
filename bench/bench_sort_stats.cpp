// Sorting a grid of 20 000 rows by a header click (names in the text order, 学号,
// dates), and 测评统计 of a department of 5 000 students to a drawn chart, on SQLite
// and (when QUILLMERE_TEST_PG names a server) PostgreSQL.
#include "BenchSupport.h"
#include "controls/KeyedTree.h"
#include "controls/RecordGrid.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "stats/FrmStats.h"
#include "stats/ScoreStats.h"

#include <QApplication>
#include <QChartView>
#include <QSqlQuery>

namespace {

constexpr int kRows = 20000;
constexpr int kDepartment = 5000;

const QString kNames =
    QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹伟芳娜秀敏静丽强磊军洋勇");

void fill(qm::Connection& conn)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('d1', '第1系', '0')"));
    for (int c = 0; c < 50; ++c)
        conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, 'd1')"),
                     {QStringLiteral("c%1").arg(c), QStringLiteral("%1班").arg(c)});
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('other', '其他', '0')"));
    QSqlQuery s(conn.database());
    s.prepare(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Birth) VALUES (?, ?, ?, ?, ?)"));
    QSqlQuery e(conn.database());
    e.prepare(QStringLiteral("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, STotal, SOrder) VALUES (?, ?, "
                             "'2025', '2026', '一', ?, ?)"));
    QRandomGenerator gen(7);
    for (int i = 0; i < kRows; ++i) {
        QString name;
        for (int n = 0; n < 3; ++n)
            name += kNames.at(gen.bounded(int(kNames.size())));
        s.bindValue(0, QStringLiteral("s%1").arg(i));
        s.bindValue(1, i < kDepartment ? QStringLiteral("c%1").arg(i % 50) : QStringLiteral("other"));
        s.bindValue(2, QStringLiteral("2026%1").arg((i * 7919) % kRows, 6, 10, QLatin1Char(u'0')));
        s.bindValue(3, name);
        s.bindValue(4, QDate(2000, 1, 1).addDays(gen.bounded(3000)).toString(Qt::ISODate));
        if (!s.exec())
            qFatal("fill failed");
        if (i < kDepartment) {
            e.bindValue(0, QStringLiteral("e%1").arg(i));
            e.bindValue(1, QStringLiteral("s%1").arg(i));
            e.bindValue(2, 40 + gen.bounded(600) / 10.0);
            e.bindValue(3, 1 + i / 50);
            if (!e.exec())
                qFatal("fill failed");
        }
    }
    conn.commitTrans();
}

void sortGrid(benchmark::State& state, const qmtest::PreparedDatabase& b, int column)
{
    const qmbench::Session session(b);
    qm::Recordset rs;
    rs.open(qm::session::Conn(), QStringLiteral("SELECT StuID, StuNo, StuName, Birth FROM students ORDER BY StuID"));
    qm::ui::RecordGrid grid;
    grid.setColumns({{QStringLiteral("学号"), QStringLiteral("StuNo")},
                     {QStringLiteral("姓名"), QStringLiteral("StuName")},
                     {QStringLiteral("出生日期"), QStringLiteral("Birth")}});
    grid.bind(&rs);
    grid.resize(600, 400);
    grid.show();
    rs.setCurrentRow(kRows / 2);
    for (auto _ : state) {
        grid.sortByHeader(column);
        grid.viewport()->repaint();
    }
    state.counters["rows"] = rs.recordCount();
}

void departmentStats(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    const qmbench::Session session(b);
    const qm::stats::Term term{QStringLiteral("2025"), QStringLiteral("2026"), QStringLiteral("一")};
    int count = 0;
    for (auto _ : state) {
        const qm::stats::TermStats s = qm::stats::ScoreStats(qm::session::Conn()).termStats(QStringLiteral("d1"), term);
        count = s.count();
        benchmark::DoNotOptimize(s.mean);
    }
    state.counters["students"] = count;
}

void departmentWindow(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    // Opening the window on the root, then choosing the department to a drawn chart.
    const qmbench::Session session(b);
    FrmStats w;
    w.show();
    w.findChild<qm::ui::KeyedTree*>(QStringLiteral("TreeView1"))->selectNode(QStringLiteral("ad1"));
    for (auto _ : state) {
        // The same steps a click on the department runs.
        const bool ok = QMetaObject::invokeMethod(w.findChild<QObject*>(QStringLiteral("TreeView1")), "nodeChosen",
                                                  Qt::DirectConnection, Q_ARG(QString, QStringLiteral("ad1")));
        if (!ok)
            state.SkipWithError("cannot choose the department");
        w.findChild<QChartView*>(QStringLiteral("chartHistogram"))->repaint();
    }
    state.counters["students"] = w.shownStats().count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const qmbench::Backends backends(fill);
    qmbench::registerPerBackend(backends, "SortGrid20kByName",
                                [](benchmark::State& s, const qmtest::PreparedDatabase& b) { sortGrid(s, b, 1); });
    qmbench::registerPerBackend(backends, "SortGrid20kByBirth",
                                [](benchmark::State& s, const qmtest::PreparedDatabase& b) { sortGrid(s, b, 2); });
    qmbench::registerPerBackend(backends, "StatsDepartment5000", departmentStats);
    qmbench::registerPerBackend(backends, "StatsDepartment5000Window", departmentWindow);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
