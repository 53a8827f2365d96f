// The combined query over a generated college (bench_query [students [--grid |
// --export | --scroll] [--pg]], default 100 000; --grid measures the first screen only,
// --export the streamed export and its lower bound only, --scroll the far rows
// only), on SQLite and (when QUILLMERE_TEST_PG names a server) PostgreSQL (--pg:
// PostgreSQL alone):
//
//   scroll  after 查询 and its count, the grid's far rows to the painted screen:
//           Ctrl+End, the scroll bar's thumb to the end and to the middle, PageUp
//           from the end, Ctrl+End in the order of names; the rise of the resident
//           set after screens all through the grid; and, for comparison, reading
//           every page down to the end into one set (how the grid read before);
//           its rises count only with --scroll (and --pg for PostgreSQL's), where
//           nothing freed earlier in the process is reused;
//   grid    the query with no condition to the first painted screen: FrmQuery's own
//           query step (read a page at a time) and, for comparison, every row read
//           into the grid's set first (how the window read before); time and the
//           rise of the resident set, and when the count label fills in after it,
//           against the sqlite3 shell or psql running the statement of all rows to
//           /dev/null;
//   export  the student export of all of them (18 columns) through ExportToExcel:
//           streamed from the query and, for comparison, from a result set of every
//           row; time and peak memory, against export_floor (libxlsxwriter in
//           constant-memory mode writing the same cells from rows made in memory: the
//           lower bound) as ratios, its cells checked the same, and up to 100 000
//           students against openpyxl in write-only mode writing the same rows with the
//           same header and borders.
//
// Each time is the median of five runs (three above 100 000 students, where openpyxl
// is left out: minutes a run); the grid's memory is its first run's rise (later runs
// reuse what an earlier one freed); an export runs in a child process of its own so
// that peaks do not mix, and reports how far its resident set rose above what it
// was before (VmHWM minus VmRSS after a reset of the peak).
#include "BenchSupport.h"
#include "controls/RecordGrid.h"
#include "data/Connection.h"
#include "data/PagedQuery.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "query/FrmQuery.h"
#include "query/QueryStore.h"
#include "query/StudentFilter.h"
#include "reports/ExportToExcel.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

int kStudents = 100000;
int kRuns = 5;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void fill(qm::Connection& conn)
{
    qmbench::fillCollege(conn, kStudents);
}

struct Figure
{
    double ms = 0;
    double mib = 0;
    double countMs = 0; // to the count label filled in, after the first screen
};

// The query step of the window to a painted first screen: time (ms) and the rise
// of the resident set above the idle window (MiB). `wholeSet` reads every row into
// the grid's set first, as the window did before it read in pages.
Figure gridFigure(const qm::ConnectionSettings& settings, bool wholeSet)
{
    qm::Connection& conn = qm::session::Conn();
    conn.setSettings(settings);
    conn.open();
    QList<double> times;
    QList<double> rises;
    QList<double> counted;
    {
        FrmQuery window;
        window.show();
        auto* grid = window.findChild<qm::ui::RecordGrid*>(QStringLiteral("dg_Student"));
        qm::Recordset whole;
        for (int i = 0; i < kRuns; ++i) {
            grid->bind(nullptr);
            whole.close();
            window.runQuery(); // back to an idle window holding one page
            grid->bind(nullptr);
            QApplication::processEvents();
            const qint64 before = qmbench::resetPeak();
            QElapsedTimer t;
            t.start();
            if (wholeSet) {
                qm::QueryStore(conn).openStudents(whole, {});
                grid->bind(&whole);
            } else {
                window.runQuery();
            }
            // The first painted screen: the paint waiting, not the count that follows it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            grid->viewport()->grab();
            times << double(t.nsecsElapsed()) / 1e6;
            QApplication::processEvents();
            counted << double(t.nsecsElapsed()) / 1e6;
            rises << double(qmbench::statusKib("VmHWM:") - before) / 1024.0;
            if (wholeSet && grid->model()->rowCount() != kStudents)
                std::fprintf(stderr, "grid holds %d rows\n", grid->model()->rowCount());
        }
        grid->bind(nullptr);
    }
    conn.close();
    // The first run's rise: later runs reuse the memory an earlier one freed.
    return {median(times), rises.isEmpty() ? 0 : rises.first(), median(counted)};
}

// The grid's far rows, after 查询 and its count on an idle window: each step's time
// to the painted screen (median of kRuns, the window back at the top between runs)
// and, once, the rise of the resident set above the idle window after visiting rows
// all through the grid. `growing` reads as the grid did before it was windowed:
// every page down to the row stays in the set.
struct ScrollFigure
{
    double ctrlEndMs = 0;
    double thumbEndMs = 0;
    double middleMs = 0;
    double pageUpMs = 0;
    double sortedEndMs = 0;
    double sweepMib = 0;
    int heldPages = 0;
    QString lastShown;
};

ScrollFigure scrollFigure(const qm::ConnectionSettings& settings)
{
    qm::Connection& conn = qm::session::Conn();
    conn.setSettings(settings);
    conn.open();
    ScrollFigure out;
    {
        FrmQuery window;
        window.resize(1280, 720);
        window.show();
        auto* grid = window.findChild<qm::ui::RecordGrid*>(QStringLiteral("dg_Student"));
        auto* bar = grid->verticalScrollBar();
        const auto painted = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            grid->viewport()->grab();
        };
        const auto fresh = [&] {
            window.runQuery();
            QApplication::processEvents(); // the count
            painted();
        };
        const auto timed = [&](const std::function<void()>& before, const std::function<void()>& step) {
            QList<double> times;
            for (int i = 0; i < kRuns; ++i) {
                fresh();
                before();
                QElapsedTimer t;
                t.start();
                step();
                painted();
                times << double(t.nsecsElapsed()) / 1e6;
            }
            return median(times);
        };
        const auto none = [] {};
        grid->setFocus();
        out.ctrlEndMs = timed(none, [&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); });
        out.lastShown = QStringLiteral("row %1 of %2: %3")
                            .arg(grid->currentIndex().row() + 1)
                            .arg(grid->model()->rowCount())
                            .arg(window.rsQuery().text(QStringLiteral("StuNo")));
        out.thumbEndMs = timed(none, [&] { bar->setValue(bar->maximum()); });
        out.middleMs = timed(none, [&] { bar->setValue(bar->maximum() / 2); });
        out.pageUpMs = timed([&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); },
                             [&] { QTest::keyClick(grid, Qt::Key_PageUp); });
        // Ordered by name (the database sorts), then to the end.
        out.sortedEndMs = timed([&] { grid->sortByColumn(1, Qt::AscendingOrder); },
                                [&] { QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier); });

        // Rows all through the grid, every 1/200th of the way and each screen's
        // neighbours, then the rise above the idle window.
        fresh();
        const qint64 before = qmbench::resetPeak();
        for (int i = 0; i <= 200; ++i) {
            bar->setValue(int(qint64(bar->maximum()) * i / 200));
            painted();
            QTest::keyClick(grid, Qt::Key_PageDown);
            painted();
        }
        out.sweepMib = double(qmbench::statusKib("VmHWM:") - before) / 1024.0;
        out.heldPages = window.pages().heldPageCount();
        grid->bind(nullptr);
    }
    conn.close();
    return out;
}

// Before the window: reading down to the last row a page at a time into one set
// (what the grid's fetchMore did, a page per Ctrl+End): time and rise.
Figure growingFigure(const qm::ConnectionSettings& settings)
{
    qm::Connection& conn = qm::session::Conn();
    conn.setSettings(settings);
    conn.open();
    Figure out;
    {
        qm::Recordset rs;
        qm::PagedQuery pages(rs);
        const qint64 before = qmbench::resetPeak();
        QElapsedTimer t;
        t.start();
        pages.open(conn, qm::QueryStore::pagedStudents({}));
        while (pages.canFetchMore())
            pages.fetchMore();
        out.ms = double(t.nsecsElapsed()) / 1e6;
        out.mib = double(qmbench::statusKib("VmHWM:") - before) / 1024.0;
        if (rs.recordCount() != kStudents)
            std::fprintf(stderr, "growing read %d rows\n", rs.recordCount());
    }
    conn.close();
    return out;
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

// psql running the statement of all rows to /dev/null on the database `catalog` of
// the server QUILLMERE_TEST_PG names (a later dbname overrides an earlier one), its
// rows unaligned like the sqlite3 shell's.
double psqlMs(const QString& catalog)
{
    const QString conninfo = qEnvironmentVariable("QUILLMERE_TEST_PG") + QStringLiteral(" dbname=") + catalog;
    const QString statement = qm::QueryStore::studentSql({});
    QList<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QProcess psql;
        psql.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), statement, conninfo});
        psql.waitForFinished(-1);
        if (psql.exitCode() != 0) {
            std::fprintf(stderr, "psql failed: %s\n", psql.readAllStandardError().constData());
            return 0;
        }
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
    if (args.value(5) == QLatin1String("set")) {
        qm::Recordset rs;
        qm::QueryStore(conn).openStudentExport(rs, {});
        qm::ExportToExcel(rs, out, FrmQuery::studentExportKinds());
    } else {
        qm::QueryStore store(conn);
        const qm::QueryStore::Statement st = qm::QueryStore::studentExport({});
        qm::ExportToExcel(conn, st.sql, st.values, store.countRows(st), out, FrmQuery::studentExportKinds());
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%.1f %lld\n", ms, qmbench::statusKib("VmHWM:") - before);
    conn.close();
    return 0;
}

// One export in a child process: {ms, MiB}, or none when it failed.
std::optional<Figure> exportRun(const qm::ConnectionSettings& s, const QString& out, const QString& mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--export-child"), s.provider, s.dataSource, s.initialCatalog, s.userId, out, mode});
    child.waitForFinished(-1);
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2) {
        std::fprintf(stderr, "export child failed: %s\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    return Figure{parts.at(0).toDouble(), parts.at(1).toDouble() / 1024.0};
}

// The lower bound once: export_floor writing the same cells for kStudents rows.
std::optional<Figure> floorRun(const QString& out)
{
    QProcess floor;
    floor.start(QString::fromUtf8(QM_EXPORT_FLOOR), {QString::number(kStudents), out});
    floor.waitForFinished(-1);
    const QList<QByteArray> parts = floor.readAllStandardOutput().trimmed().split(' ');
    if (floor.exitCode() != 0 || parts.size() != 2) {
        std::fprintf(stderr, "export_floor failed: %s\n", floor.readAllStandardError().constData());
        return std::nullopt;
    }
    return Figure{parts.at(0).toDouble(), parts.at(1).toDouble() / 1024.0};
}

// Medians of kRuns runs of `one`.
Figure medianOf(const std::function<std::optional<Figure>()>& one)
{
    QList<double> times;
    QList<double> peaks;
    for (int i = 0; i < kRuns; ++i) {
        const std::optional<Figure> f = one();
        if (!f)
            return {};
        times << f->ms;
        peaks << f->mib;
    }
    return {median(times), median(peaks)};
}

// The streamed export and the lower bound run by turns, so that the machine's load
// weighs on both alike: the medians of each and of their time ratios.
struct AgainstFloor
{
    Figure ours;
    Figure floor;
    double ratio = 0;
};

AgainstFloor againstFloor(const qm::ConnectionSettings& s, const QString& out, const QString& floorOut)
{
    QList<double> ours[2];
    QList<double> floor[2];
    QList<double> ratios;
    for (int i = 0; i < kRuns; ++i) {
        const std::optional<Figure> a = exportRun(s, out, QStringLiteral("stream"));
        const std::optional<Figure> b = floorRun(floorOut);
        if (!a || !b)
            return {};
        ours[0] << a->ms;
        ours[1] << a->mib;
        floor[0] << b->ms;
        floor[1] << b->mib;
        ratios << a->ms / b->ms;
    }
    return {{median(ours[0]), median(ours[1])}, {median(floor[0]), median(floor[1])}, median(ratios)};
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

// The SHA-256 of a workbook's part as unzip gives it, read as it comes; empty when
// unzip failed (or is missing).
QByteArray partHash(const QString& workbook, const QString& part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), workbook, part});
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (unzip.waitForReadyRead(-1))
        hash.addData(unzip.readAllStandardOutput());
    unzip.waitForFinished(-1);
    hash.addData(unzip.readAllStandardOutput());
    if (unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0)
        return {};
    return hash.result();
}

// Whether two workbooks hold the same sheet and styles: "yes", "NO", or why it
// could not be told.
const char* sameCells(const QString& ours, const QString& floor)
{
    for (const QString& part : {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/styles.xml")}) {
        const QByteArray a = partHash(ours, part);
        const QByteArray b = partHash(floor, part);
        if (a.isEmpty() || b.isEmpty())
            return "not checked (unzip failed)";
        if (a != b)
            return "NO";
    }
    return "yes";
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--export-child"))
        return exportChild(args.mid(1));

    if (!args.isEmpty() && args.at(0).toInt() > 0)
        kStudents = args.at(0).toInt();
    // "--grid" after the number: the first screen only.
    const bool gridOnly = args.contains(QStringLiteral("--grid"));
    // "--export": the streamed export and its lower bound only.
    const bool exportOnly = args.contains(QStringLiteral("--export"));
    // "--scroll": the grid's far rows only.
    const bool scrollOnly = args.contains(QStringLiteral("--scroll"));
    // A million students: three runs, and no openpyxl (minutes a run).
    if (kStudents > 100000)
        kRuns = 3;
    QTemporaryDir out;
    const auto sqlite = qmtest::preparedIfAvailable(qmtest::Db::SQLite, fill);
    const auto pg = qmtest::preparedIfAvailable(qmtest::Db::PostgreSQL, fill);
    std::printf("%d students, median of %d runs\n", kStudents, kRuns);
    const auto run = [&](const char* backend, const qm::ConnectionSettings& s, const QString& file) {
        const bool onPg = s.provider == QLatin1String("PostgreSQL");
        if (!exportOnly && !scrollOnly) {
            const Figure paged = gridFigure(s, false);
            const Figure whole = gridFigure(s, true);
            std::printf("%-11s first screen: paged %8.1f ms +%6.1f MiB (count shown at %8.1f ms) | whole set %8.1f ms "
                        "+%6.1f MiB",
                        backend, paged.ms, paged.mib, paged.countMs, whole.ms, whole.mib);
            if (!file.isEmpty()) {
                const double shell = sqliteShellMs(file);
                std::printf(" | sqlite3 shell %8.1f ms | paged/shell %.2f", shell, paged.ms / shell);
            } else if (onPg) {
                const double shell = psqlMs(s.initialCatalog);
                std::printf(" | psql %8.1f ms | paged/psql %.2f", shell, paged.ms / shell);
            }
            std::printf("\n");
        }
        if (!exportOnly && !gridOnly) {
            const ScrollFigure f = scrollFigure(s);
            const Figure g = growingFigure(s);
            std::printf("%-11s far rows: Ctrl+End %7.1f ms (%s) | thumb to the end %7.1f ms | thumb to the middle "
                        "%7.1f ms | PageUp from the end %7.1f ms | by name, Ctrl+End %7.1f ms | 402 screens all "
                        "through +%5.1f MiB, %d pages held | before: every page down to the end %8.1f ms +%6.1f "
                        "MiB\n",
                        backend, f.ctrlEndMs, qPrintable(f.lastShown), f.thumbEndMs, f.middleMs, f.pageUpMs,
                        f.sortedEndMs, f.sweepMib, f.heldPages, g.ms, g.mib);
            std::fflush(stdout);
        }
        if (gridOnly || scrollOnly)
            return;
        const QString streamedOut = out.filePath(QStringLiteral("streamed.xlsx"));
        const QString floorOut = out.filePath(QStringLiteral("floor.xlsx"));
        const AgainstFloor e = againstFloor(s, streamedOut, floorOut);
        std::printf("%-11s export: streamed %8.1f ms +%6.1f MiB | export_floor %8.1f ms +%6.1f MiB | "
                    "streamed/floor %.2fx time, %+.1f MiB | same cells: %s\n",
                    backend, e.ours.ms, e.ours.mib, e.floor.ms, e.floor.mib, e.ratio, e.ours.mib - e.floor.mib,
                    sameCells(streamedOut, floorOut));
        std::fflush(stdout);
        if (exportOnly)
            return;
        const Figure fromSet =
            medianOf([&] { return exportRun(s, out.filePath(QStringLiteral("set.xlsx")), QStringLiteral("set")); });
        std::printf("%-11s export: from a whole set %8.1f ms +%6.1f MiB", backend, fromSet.ms, fromSet.mib);
        if (!file.isEmpty() && kStudents <= 100000) {
            const Figure theirs = openpyxlFigure(file, out.filePath(QStringLiteral("openpyxl.xlsx")));
            std::printf(" | openpyxl write-only %8.1f ms +%6.1f MiB", theirs.ms, theirs.mib);
        }
        std::printf("\n");
        std::fflush(stdout);
    };
    // "--pg": PostgreSQL alone (its memory figures not after SQLite's in the same process).
    if (sqlite && !args.contains(QStringLiteral("--pg"))) {
        const QString file = sqlite->filePath();
        const qm::ConnectionSettings s = sqlite->settings();
        sqlite->conn().close();
        run("SQLite", s, file);
    }
    if (pg)
        run("PostgreSQL", pg->settings(), QString());
    return 0;
}
