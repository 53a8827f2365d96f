// The combined query over 100 000 students, on SQLite and (when QUILLMERE_TEST_PG
// names a server) PostgreSQL:
//
//   grid    the query with no condition to a filled, painted grid (FrmQuery's own
//           query step), against the sqlite3 shell running the same statement;
//   export  the student export of all of them (18 columns) through ExportToExcel:
//           time and peak memory, against openpyxl in write-only mode writing the
//           same rows with the same header and borders.
//
// Each figure is the median of five runs; an export runs in a child process of its
// own so that peaks do not mix, and reports how far its resident set rose above
// what it was before (VmHWM minus VmRSS after a reset of the peak).
#include "BenchSupport.h"
#include "controls/RecordGrid.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "query/ExportToExcel.h"
#include "query/FrmQuery.h"
#include "query/QueryStore.h"
#include "query/StudentFilter.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kStudents = 100000;
constexpr int kRuns = 5;

void fill(qm::Connection& conn)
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
    QSqlQuery q(conn.database());
    q.prepare(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Nationality, "
                             "Family_Place, Political_Party, DormRoom, DormRoom_phone, Mobile, Family_Phone, Address, "
                             "PostCard, Id_Card, Duty, Memo) VALUES (?, ?, ?, ?, '男', '2005-03-14', '汉族', "
                             "'江苏南京', '共青团员', '7-302', '025-8888', '13800000000', '025-6666', "
                             "'江苏省南京市鼓楼区中山路 100 号', '210000', '320102200503140011', '', '')"));
    for (int i = 0; i < kStudents; ++i) {
        q.bindValue(0, QStringLiteral("2026%1").arg(i, 16, 10, QLatin1Char('0')));
        q.bindValue(1, QStringLiteral("c%1%2").arg(i % 4 + 1).arg(i % 5 + 1));
        q.bindValue(2, QStringLiteral("20230%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(3, QStringLiteral("学生%1").arg(i));
        q.exec();
    }
    conn.commitTrans();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The query step of the window to a painted grid, in milliseconds.
double gridMs(const qm::ConnectionSettings& settings)
{
    qm::Connection& conn = qm::session::Conn();
    conn.setSettings(settings);
    conn.open();
    QList<double> times;
    {
        FrmQuery window;
        window.show();
        auto* grid = window.findChild<qm::ui::RecordGrid*>(QStringLiteral("dg_Student"));
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer t;
            t.start();
            window.runQuery();
            QApplication::processEvents();
            grid->viewport()->grab();
            times << double(t.nsecsElapsed()) / 1e6;
            if (grid->model()->rowCount() != kStudents)
                std::fprintf(stderr, "grid holds %d rows\n", grid->model()->rowCount());
        }
    }
    conn.close();
    return median(times);
}

double sqliteShellMs(const QString& file)
{
    const QString statement = qm::QueryStore::studentSql({});
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QProcess shell;
        shell.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, statement});
        shell.waitForFinished(-1);
        times << double(t.nsecsElapsed()) / 1e6;
    }
    return median(times);
}

// Child: exports every student to `out` and prints "<ms> <peak KiB>".
int exportChild(const QStringList& args)
{
    qm::ConnectionSettings s;
    s.provider = args.at(0);
    s.dataSource = args.at(1);
    s.initialCatalog = args.at(2);
    s.userId = args.at(3);
    const QString& out = args.at(4);
    qm::Connection& conn = qm::session::Conn();
    conn.setSettings(s);
    conn.open();
    const qint64 before = qmbench::resetPeak();
    QElapsedTimer t;
    t.start();
    {
        qm::Recordset rs;
        qm::QueryStore(conn).openStudentExport(rs, {});
        qm::ExportToExcel(rs, out, FrmQuery::studentExportKinds());
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%.1f %lld\n", ms, qmbench::statusKib("VmHWM:") - before);
    conn.close();
    return 0;
}

struct Figure
{
    double ms = 0;
    double mib = 0;
};

Figure exportFigure(const qm::ConnectionSettings& s, const QString& out)
{
    QList<double> times;
    QList<double> peaks;
    for (int i = 0; i < kRuns; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--export-child"), s.provider, s.dataSource, s.initialCatalog, s.userId, out});
        child.waitForFinished(-1);
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() != 2) {
            std::fprintf(stderr, "export child failed: %s\n", child.readAllStandardError().constData());
            return {};
        }
        times << parts.at(0).toDouble();
        peaks << parts.at(1).toDouble() / 1024.0;
    }
    return {median(times), median(peaks)};
}

const char* const kOpenpyxl = R"PY(
import sqlite3, sys, time
import openpyxl
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Alignment, Border, Font, Side
db, statement, out = sys.argv[1:4]
def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field):
            return int(line.split()[1])
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS:")
t = time.perf_counter()
con = sqlite3.connect(db)
cur = con.execute(statement)
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Sheet1")
thin = Side(style="thin")
border = Border(left=thin, right=thin, top=thin, bottom=thin)
font = Font(name="黑体", bold=True)
centre = Alignment(horizontal="center", vertical="center")
header = []
for d in cur.description:
    c = WriteOnlyCell(ws, value=d[0]); c.font = font; c.alignment = centre; c.border = border
    header.append(c)
ws.append(header)
for row in cur:
    cells = []
    for v in row:
        c = WriteOnlyCell(ws, value=v); c.border = border
        cells.append(c)
    ws.append(cells)
wb.save(out)
ms = (time.perf_counter() - t) * 1000
print("%.1f %d" % (ms, status("VmHWM:") - before))
)PY";

Figure openpyxlFigure(const QString& file, const QString& out)
{
    QList<double> times;
    QList<double> peaks;
    for (int i = 0; i < kRuns; ++i) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxl), file,
                                                          qm::QueryStore::studentExportSql({}), out});
        python.waitForFinished(-1);
        const QList<QByteArray> parts = python.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() != 2) {
            std::fprintf(stderr, "openpyxl failed: %s\n", python.readAllStandardError().constData());
            return {};
        }
        times << parts.at(0).toDouble();
        peaks << parts.at(1).toDouble() / 1024.0;
    }
    return {median(times), median(peaks)};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--export-child"))
        return exportChild(args.mid(1));

    QTemporaryDir out;
    const auto sqlite = qmtest::preparedIfAvailable(qmtest::Db::SQLite, fill);
    const auto pg = qmtest::preparedIfAvailable(qmtest::Db::PostgreSQL, fill);
    std::printf("%d students, median of %d runs\n", kStudents, kRuns);
    if (sqlite) {
        const QString file = sqlite->filePath();
        const qm::ConnectionSettings s = sqlite->settings();
        sqlite->conn().close();
        const double grid = gridMs(s);
        const double shell = sqliteShellMs(file);
        std::printf("SQLite      query to painted grid %8.1f ms | sqlite3 shell %8.1f ms | ratio %.2f\n", grid, shell,
                    grid / shell);
        const Figure ours = exportFigure(s, out.filePath(QStringLiteral("ours.xlsx")));
        const Figure theirs = openpyxlFigure(file, out.filePath(QStringLiteral("openpyxl.xlsx")));
        std::printf("SQLite      export %8.1f ms, peak +%6.1f MiB | openpyxl write-only %8.1f ms, peak +%6.1f MiB | "
                    "time ratio %.2f, memory ratio %.2f\n",
                    ours.ms, ours.mib, theirs.ms, theirs.mib, ours.ms / theirs.ms, ours.mib / theirs.mib);
    }
    if (pg) {
        const qm::ConnectionSettings s = pg->settings();
        const double grid = gridMs(s);
        std::printf("PostgreSQL  query to painted grid %8.1f ms\n", grid);
        const Figure ours = exportFigure(s, out.filePath(QStringLiteral("ours-pg.xlsx")));
        std::printf("PostgreSQL  export %8.1f ms, peak +%6.1f MiB\n", ours.ms, ours.mib);
    }
    return 0;
}
