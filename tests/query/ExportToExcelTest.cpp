// The workbook writer, read back with openpyxl: layout, kinds of values, texts a
// workbook cannot hold as they are, and failures that must leave no partial file.

#include "reports/ExportToExcel.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "query/WorkbookReader.h"
#include "support/College.h"
#include "support/TestDb.h"
#include "support/TestProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using qm::CellKind;
using qmtest::Db;

namespace {

// Exports query results to workbook files and reads each file back, so every check is made on what
// landed on disk. The fixture seeds one class, two students and two evaluations through the
// settings of the backend under test; a test then opens a query, calls ExportToExcel and compares
// the cells or the error. The export has two forms: one takes an opened Recordset, the other a
// connection, SQL text, its parameters and the row count. Kinds are matched to columns by
// position, so this list must keep the column order of openScores(). Failure tests also look at
// the folder, where a partial file would show.
const QList<CellKind> kScoreKinds{CellKind::Text, CellKind::Text, CellKind::Date, CellKind::Number, CellKind::Number};

// GoogleTest builds a new fixture object for each test, and the temporary folder belongs to that
// object. So leftovers() sees the files of the running test alone, and the folder goes away with
// the fixture.
class ExportToExcelTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp() returns from that function only. Without
        // this test the inserts below would run against a database that was never prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        college.cls("c1", "软件1班");
        // The values of s1 are chosen to break if a text is taken for a number: 000123 would lose
        // its zeros, and the eighteen digits of Id_Card are more than a double can hold exactly
        // (whole numbers are exact up to 2^53, sixteen digits).
        college.insert("students", {{"StuID", "s1"},
                                    {"ClassID", "c1"},
                                    {"StuNo", "000123"},
                                    {"StuName", "张三"},
                                    {"Birth", "2005-08-29"},
                                    {"Id_Card", "510104200508290011"},
                                    {"Memo", QVariant()}});
        // The birth date has month 13 and day 40: a text shaped like a date that names no day. The
        // test of date columns relies on this row coming second by StuNo.
        college.insert("students", {{"StuID", "s2"},
                                    {"ClassID", "c1"},
                                    {"StuNo", "000124"},
                                    {"StuName", "李四"},
                                    {"Birth", "2005-13-40"},
                                    {"Id_Card", "X"},
                                    {"Memo", "备注"}});
        college.insert("Score",
                       {{"ID", "t1"}, {"StuID", "s1"}, {"SDate", "2024-01-05"}, {"SMoral", 87.5}, {"SOrder", 3}});
        // The date and both numbers are null here, which gives one empty cell of each non-text
        // kind in sheet row 3.
        college.insert(
            "Score",
            {{"ID", "t2"}, {"StuID", "s2"}, {"SDate", QVariant()}, {"SMoral", QVariant()}, {"SOrder", QVariant()}});
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed. QDir
    // sorts by name unless told otherwise, which lets tests compare the result with a fixed list.
    QStringList leftovers() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // The aliases become the header texts, and ORDER BY StuNo fixes the places: s1 (000123) is in
    // sheet row 2 and s2 (000124) in row 3. The streamed test repeats this SQL, so a change here
    // must be made there as well.
    void openScores(qm::Recordset& rs)
    {
        rs.open(conn(), QStringLiteral("SELECT students.StuNo AS \"学号\", students.Id_Card AS \"身份证号\", "
                                       "Score.SDate AS \"测评日期\", Score.SMoral AS \"德育分数\", "
                                       "Score.SOrder AS \"名次\" FROM Score INNER JOIN students ON "
                                       "Score.StuID = students.StuID ORDER BY students.StuNo"));
    }

    QTemporaryDir m_dir;
};

TEST_P(ExportToExcelTest, HeaderStyleBordersSheetNameAndTheKindOfEveryValue)
{
    qm::Recordset rs;
    openScores(rs);
    const QString file = path("成绩.xlsx");
    ASSERT_TRUE(qm::ExportToExcel(rs, file, kScoreKinds));
    QString error;
    const auto book = qmtest::readWorkbook(file, &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_EQ(book->sheets, QStringList{"Sheet1"});
    // Two evaluations and the header row make three.
    EXPECT_EQ(book->rows, 3);
    EXPECT_EQ(book->columns, 5);
    const QStringList headers{"学号", "身份证号", "测评日期", "德育分数", "名次"};
    for (int c = 0; c < 5; ++c) {
        // Columns count from 1 in columnLetters(), so c = 0 gives A1 and c = 4 gives E1.
        const qmtest::WorkbookCell& h = book->at(qmtest::columnLetters(c + 1) + "1");
        EXPECT_EQ(h.value.toString(), headers.at(c));
        EXPECT_EQ(h.font, "黑体");
        EXPECT_TRUE(h.bold);
        EXPECT_EQ(h.horizontal, "center");
        EXPECT_EQ(h.vertical, "center");
    }
    // All fifteen cells are visited, the header and the empty cells of row 3 included.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_TRUE(book->at(qmtest::columnLetters(c) + QString::number(r)).bordered) << r << "," << c;

    struct Expected
    {
        const char* ref;
        const char* type;
        QVariant value;
    };
    // The type letters are those of openpyxl: s for text, n for a number, d for a date. It also
    // reports n for a cell without a value, which is why the null cells expect n and no value.
    const Expected cells[] = {
        {"A2", "s", "000123"},             // digits stay text, leading zeros too
        {"B2", "s", "510104200508290011"}, // eighteen digits, none lost
        {"C2", "d", "2024-01-05"},         // a date
        {"D2", "n", 87.5},                 // a number
        {"E2", "n", 3},                    // a whole number
        {"A3", "s", "000124"},
        {"C3", "n", QVariant()}, // null: an empty cell, still bordered
        {"D3", "n", QVariant()},
    };
    for (const Expected& e : cells) {
        SCOPED_TRACE(e.ref);
        const qmtest::WorkbookCell& cell = book->at(e.ref);
        EXPECT_EQ(cell.type, e.type);
        // An invalid QVariant stands for a cell that must be empty. Other values are compared as
        // text, so 87.5 matches "87.5" and 3 matches "3" whatever numeric type the reader
        // delivers.
        if (e.value.isValid()) {
            EXPECT_EQ(cell.value.toString(), e.value.toString());
        } else {
            EXPECT_FALSE(cell.value.isValid()) << cell.value.toString().toStdString();
        }
    }
    EXPECT_EQ(book->at("C2").numberFormat, "yyyy-mm-dd");
    EXPECT_TRUE(leftovers() == QStringList{"成绩.xlsx"}) << leftovers().join(",").toStdString();
    EXPECT_TRUE(qmtest::libreOfficeConverts(file));
}

// The kind of a column is a wish for each cell, not a promise: in the same Date column the first
// student's 2005-08-29 becomes a real date, while 2005-13-40 is kept letter for letter as text
// instead of being dropped or raising an error.
TEST_P(ExportToExcelTest, ADateColumnKeepsWhatIsNoDateAsText)
{
    qm::Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT Birth AS \"出生日期\" FROM students ORDER BY StuNo"));
    const QString file = path("d.xlsx");
    ASSERT_TRUE(qm::ExportToExcel(rs, file, {CellKind::Date}));
    const auto book = qmtest::readWorkbook(file);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->at("A2").type, "d");
    EXPECT_EQ(book->at("A2").value.toString(), "2005-08-29");
    EXPECT_EQ(book->at("A3").type, "s");
    EXPECT_EQ(book->at("A3").value.toString(), "2005-13-40");
}

TEST_P(ExportToExcelTest, TextsAWorkbookCannotHoldAsTheyAreAreEscapedOrCut)
{
    struct TextCase
    {
        const char* name;
        QString stored;
        QString read; // what openpyxl reads (it keeps the workbook's _xHHHH_ form)
    };
    // Each of these characters takes three bytes in UTF-8, so the text has 32000 characters but
    // 96000 bytes. It must come back whole, which shows that the limit of a cell is counted in
    // characters and not in bytes.
    const QString longText(32000, QChar(u'长'));
    // Control characters are written as _xHHHH_, so a text that already has this form needs its
    // first underscore escaped: _x0041_ becomes _x005F_x0041_. Left alone, a program that decodes
    // the form would show the letter A.
    const TextCase cases[] = {
        {"control characters",
         QStringLiteral("a\x01"
                        "b\x1f"
                        "c"),
         QStringLiteral("a_x0001_b_x001F_c")},
        {"tab and line breaks stay", QStringLiteral("a\tb\nc"), QStringLiteral("a\tb\nc")},
        {"something that looks escaped", QStringLiteral("_x0041_"), QStringLiteral("_x005F_x0041_")},
        {"emoji", QStringLiteral("笑😀脸"), QStringLiteral("笑😀脸")},
        {"32 000 characters", longText, longText},
        {"beyond a cell's 32 767", QString(40000, QChar(u'x')), QString(32767, QChar(u'x'))},
        {"quotes and markup", QStringLiteral("<a href=\"x\">&amp;'</a>"), QStringLiteral("<a href=\"x\">&amp;'</a>")},
    };
    int n = 0;
    // The elements of a braced list are evaluated from left to right, so the ID is built before
    // n++ takes effect: the first row gets f00 and the name 0. The query below sorts by this ID,
    // which keeps the rows in the order of the cases.
    for (const TextCase& c : cases)
        qmtest::execute(settings(), QStringLiteral("INSERT INTO Family (ID, StuID, Name, Memo) VALUES (?, 's1', ?, ?)"),
                        {QStringLiteral("f%1").arg(n, 2, 10, QLatin1Char('0')), QString::number(n++), c.stored});
    qm::Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT Memo FROM Family ORDER BY ID"));
    const QString file = path("texts.xlsx");
    ASSERT_TRUE(qm::ExportToExcel(rs, file, {CellKind::Text}));
    QString error;
    const auto book = qmtest::readWorkbook(file, &error);
    ASSERT_TRUE(book) << error.toStdString();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Sheet row 1 is the header and rows count from 1, so case i is in row i + 2: case 0 in
        // A2, case 6 in A8.
        EXPECT_EQ(book->at(QStringLiteral("A%1").arg(i + 2)).value.toString(), cases[i].read);
    }
    EXPECT_TRUE(qmtest::libreOfficeConverts(file));
}

TEST_P(ExportToExcelTest, ReplacesAnExistingFileAndStopsWhenProgressSaysSo)
{
    qm::Recordset rs;
    openScores(rs);
    // The three bytes written below are no workbook. Reading the file successfully after the
    // export therefore proves that the content was replaced.
    const QString file = path("old.xlsx");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    qmtest::RecordedProgress progress;
    ASSERT_TRUE(qm::ExportToExcel(rs, file, kScoreKinds, &progress));
    ASSERT_EQ(progress.begun().size(), 1);
    EXPECT_EQ(progress.begun().at(0).label, QStringLiteral("正在导出到Excel……"));
    // The total counts data rows only; the header is not part of it.
    EXPECT_EQ(progress.begun().at(0).total, 2);
    EXPECT_EQ(progress.lastDone(), 2);
    EXPECT_EQ(progress.ended(), 1);
    EXPECT_TRUE(qmtest::readWorkbook(file));

    const QString stopped = path("stopped.xlsx");
    qmtest::RecordedProgress stop;
    stop.cancelAt(0);
    // A stop is an answer, not an error: the export returns false and does not throw. The same
    // Recordset has already been exported once above, so an export must leave it usable for
    // another.
    EXPECT_FALSE(qm::ExportToExcel(rs, stopped, kScoreKinds, &stop));
    EXPECT_FALSE(QFileInfo::exists(stopped));
    EXPECT_EQ(leftovers(), QStringList{"old.xlsx"});
}

TEST_P(ExportToExcelTest, AFailedExportLeavesNoFileAndAnExistingOneAsItWas)
{
    qm::Recordset rs;
    openScores(rs);
    const QString readOnly = path("readonly.xlsx");
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // On POSIX, renaming a file onto one of mode 0444 succeeds when the folder is writable. A
    // writer that prepares its file aside and then renames it gets no refusal from the system
    // here, so it has to look at the target's permission itself.
    ASSERT_EQ(::chmod(readOnly.toLocal8Bit().constData(), 0444), 0);
    const QString aFile = path("plain");
    {
        QFile f(aFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct FailCase
    {
        const char* name;
        QString target;
        qm::ErrorCode code;
    };
    // The code tells where the export failed: FileWriteFailed for targets that cannot be taken as
    // a file to write, WorkbookFailed once the target opens but the content does not get through.
    // /dev/full accepts the open and fails each write with a "no space" error.
    const FailCase cases[] = {
        {"a folder that does not exist", path("missing/x.xlsx"), qm::ErrorCode::FileWriteFailed},
        {"a folder that is a file", aFile + "/x.xlsx", qm::ErrorCode::FileWriteFailed},
        {"a read-only file", readOnly, qm::ErrorCode::FileWriteFailed},
        // A device is written in place, and this one is always full.
        {"a full device", QStringLiteral("/dev/full"), qm::ErrorCode::WorkbookFailed},
        {"a folder", m_dir.path(), qm::ErrorCode::FileWriteFailed},
    };
    // One Recordset serves all the cases, so an export that throws must leave it fit for the next.
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_QM_ERROR(qm::ExportToExcel(rs, c.target, kScoreKinds), c.code);
    }
    QFile kept(readOnly);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    struct stat st
    {
    };
    // Cleaning up after a failure must not touch a device. An export that deleted or replaced its
    // target would, with enough rights, leave no node or a plain file at /dev/full; it must still
    // be a character device.
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(leftovers(), (QStringList{"plain", "readonly.xlsx"}));
}

TEST_P(ExportToExcelTest, AFullDiskLeavesNoPartialFile)
{
    // Enough rows that the workbook is larger than the files may grow.
    for (int i = 0; i < 300; ++i)
        qmtest::execute(settings(), QStringLiteral("INSERT INTO Family (ID, StuID, Name, Memo) VALUES (?, 's1', ?, ?)"),
                        {QStringLiteral("g%1").arg(i), QString::number(i), QString(200, QChar(u'满'))});
    qm::Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT Name, Memo FROM Family"));
    const QString file = path("full.xlsx");
    // Files may grow to 4 KiB only: a write beyond fails as on a full disk.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // A write past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write returns an error instead, and the export can report it.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    qm::ErrorCode code{};
    // The limit holds for every file this process writes, so nothing between here and the
    // restoring may leave the function. The outcome is kept in two variables and judged after the
    // limit and the signal are back.
    try {
        qm::ExportToExcel(rs, file, {});
    } catch (const qm::Error& e) {
        raised = true;
        code = e.code();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The signal is restored after the limit: the other way round there would be a moment in which
    // a large write could end the process.
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(raised);
    EXPECT_EQ(code, qm::ErrorCode::WorkbookFailed);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
}

TEST_P(ExportToExcelTest, MoreRowsThanASheetHoldsAreRefusedBeforeAnythingIsWritten)
{
    qm::Recordset rs;
    // The recursion starts at 1 and adds a row while i is below the parameter, so it yields
    // exactly as many rows as the parameter says: with 5, the numbers 1 to 5. This gives one row
    // more than allowed without filling a table.
    rs.open(conn(),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "SELECT i FROM n"),
            {qm::kMaxExportRows + 1});
    ASSERT_EQ(rs.recordCount(), qm::kMaxExportRows + 1);
    const QString file = path("big.xlsx");
    EXPECT_QM_ERROR(qm::ExportToExcel(rs, file, {CellKind::Number}), qm::ErrorCode::WorkbookFailed);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
}

// The rows of a query streamed into the workbook as they are read make the same
// workbook as the result set of the same query, cell by cell.
TEST_P(ExportToExcelTest, StreamedRowsWriteTheSameCellsAsTheResultSet)
{
    qm::Recordset rs;
    openScores(rs);
    const QString sql = QStringLiteral(
        "SELECT students.StuNo AS \"学号\", students.Id_Card AS \"身份证号\", Score.SDate AS \"测评日期\", "
        "Score.SMoral AS \"德育分数\", Score.SOrder AS \"名次\" FROM Score INNER JOIN students ON "
        "Score.StuID = students.StuID ORDER BY students.StuNo");
    // The streamed form is told the number of rows in advance, and this is the count handed to it
    // below as 2. The progress total is expected to be the same figure.
    ASSERT_EQ(qm::countRows(conn(), sql), 2);
    const QString fromSet = path("set.xlsx");
    const QString streamed = path("streamed.xlsx");
    ASSERT_TRUE(qm::ExportToExcel(rs, fromSet, kScoreKinds));
    qmtest::RecordedProgress progress;
    ASSERT_TRUE(qm::ExportToExcel(conn(), sql, {}, 2, streamed, kScoreKinds, &progress));
    EXPECT_EQ(progress.begun().at(0).total, 2);
    EXPECT_EQ(progress.lastDone(), 2);
    QString error;
    const auto a = qmtest::readWorkbook(fromSet, &error);
    ASSERT_TRUE(a) << error.toStdString();
    const auto b = qmtest::readWorkbook(streamed, &error);
    ASSERT_TRUE(b) << error.toStdString();
    EXPECT_EQ(b->sheets, a->sheets);
    ASSERT_EQ(b->rows, 3);
    ASSERT_EQ(b->columns, 5);
    // The loop walks the cells of the first workbook only, so a surplus cell in the streamed one
    // would pass unseen if the sizes were not compared first.
    ASSERT_EQ(b->cells.keys().size(), a->cells.keys().size());
    for (auto it = a->cells.cbegin(); it != a->cells.cend(); ++it) {
        const qmtest::WorkbookCell& want = it.value();
        const qmtest::WorkbookCell& got = b->at(it.key());
        EXPECT_EQ(got.type, want.type) << it.key().toStdString();
        EXPECT_EQ(got.value, want.value) << it.key().toStdString();
        EXPECT_EQ(got.numberFormat, want.numberFormat) << it.key().toStdString();
        EXPECT_EQ(got.font, want.font) << it.key().toStdString();
        EXPECT_EQ(got.bold, want.bold) << it.key().toStdString();
        EXPECT_EQ(got.bordered, want.bordered) << it.key().toStdString();
    }
    // Without a row: the header alone.
    const QString empty = path("empty.xlsx");
    // LIMIT 0 can be appended because the statement ends with its ORDER BY. The count passed must
    // agree with it, hence 0.
    ASSERT_TRUE(qm::ExportToExcel(conn(), sql + QStringLiteral(" LIMIT 0"), {}, 0, empty, kScoreKinds));
    const auto c = qmtest::readWorkbook(empty, &error);
    ASSERT_TRUE(c) << error.toStdString();
    EXPECT_EQ(c->rows, 1);
    EXPECT_EQ(c->at("E1").value.toString(), "名次");
}

// The streamed export hands texts and dates over in UTF-8 as the reader gives them:
// every text that must be escaped, cut or mended, and every date-like text that is
// no date, comes out as the result set's export writes it.
TEST_P(ExportToExcelTest, StreamedTextsAndDatesAreStoredAsFromTheResultSet)
{
    struct Row
    {
        QVariant text; // exported as Text
        QVariant date; // exported as Date
    };
    // The dates try the edges of what counts as one: a day missing from the calendar (2005-02-30),
    // the last day before 1900 and the first day of 1900, full-width digits, a leading blank, a
    // one-digit month and slashes. For most of them the test demands only that both exports agree.
    const Row rows[] = {
        {QStringLiteral("张三"), QStringLiteral("2005-08-29")},
        {QStringLiteral("a\x01"
                        "b\x1f"),
         QStringLiteral("2005-13-40")},
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("2005-02-30")},
        {QStringLiteral("_x0041_"), QStringLiteral("1899-12-31")},
        {QStringLiteral("a_b"), QStringLiteral("1900-01-01")},
        {QStringLiteral("笑😀脸"), QStringLiteral("２００５-08-29")},
        {QString(40000, QChar(u'x')), QStringLiteral(" 2005-08-29")},
        {QString(32767, QChar(u'长')), QStringLiteral("2005-8-29")},
        {QStringLiteral("x\uFFFEy\uFFFF"), QStringLiteral("2005/08/29")},
        {QStringLiteral("<&>\"'"), QString()},
        {QString(), QVariant()},
    };
    // n numbers the IDs and ends as the row count: 11, or 16 on SQLite with the five byte
    // sequences. Padding to two digits matters here, since as text f10 would sort before f2.
    int n = 0;
    for (const Row& r : rows)
        qmtest::execute(settings(),
                        QStringLiteral("INSERT INTO Family (ID, StuID, Name, Memo, Phone) VALUES (?, 's1', 'n', ?, ?)"),
                        {QStringLiteral("f%1").arg(n++, 2, 10, QLatin1Char('0')), r.text, r.date});
    // Bytes that are not UTF-8 (a stray byte, an overlong form, a surrogate): SQLite
    // keeps them as given; PostgreSQL refuses them.
    if (GetParam() == Db::SQLite)
        for (const char* hex : {"61FF62", "C080", "EDA080", "F4908080", "E4B8"})
            qmtest::execute(settings(),
                            QStringLiteral("INSERT INTO Family (ID, StuID, Name, Memo, Phone) "
                                           "VALUES (?, 's1', 'n', CAST(X'%1' AS TEXT), CAST(X'%1' AS TEXT))")
                                .arg(QLatin1String(hex)),
                            {QStringLiteral("f%1").arg(n++, 2, 10, QLatin1Char('0'))});
    const QString sql = QStringLiteral("SELECT Memo AS \"备注\", Phone AS \"日期\" FROM Family ORDER BY ID");
    const QList<CellKind> kinds{CellKind::Text, CellKind::Date};
    qm::Recordset rs;
    rs.open(conn(), sql);
    const QString fromSet = path("set.xlsx");
    const QString streamed = path("streamed.xlsx");
    ASSERT_TRUE(qm::ExportToExcel(rs, fromSet, kinds));
    ASSERT_TRUE(qm::ExportToExcel(conn(), sql, {}, n, streamed, kinds));
    QString error;
    const auto a = qmtest::readWorkbook(fromSet, &error);
    ASSERT_TRUE(a) << error.toStdString();
    const auto b = qmtest::readWorkbook(streamed, &error);
    ASSERT_TRUE(b) << error.toStdString();
    // One more than the rows inserted, for the header.
    ASSERT_EQ(b->rows, n + 1);
    ASSERT_EQ(b->cells.keys(), a->cells.keys());
    for (auto it = a->cells.cbegin(); it != a->cells.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(b->at(it.key()).type, it.value().type);
        EXPECT_EQ(b->at(it.key()).value, it.value().value);
        EXPECT_EQ(b->at(it.key()).numberFormat, it.value().numberFormat);
        EXPECT_EQ(b->at(it.key()).bordered, it.value().bordered);
    }
    // The set's export is itself what the tests above check: a few of its cells.
    EXPECT_EQ(b->at("A3").value.toString(), "a_x0001_b_x001F_");
    // Entry i of the rows above is in sheet row i + 2, so A5 and B5 belong to entry 3 and A8 to
    // entry 6. Inserting an entry in the middle shifts these references.
    EXPECT_EQ(b->at("A5").value.toString(), "_x005F_x0041_");
    EXPECT_EQ(b->at("A8").value.toString(), QString(32767, QChar(u'x')));
    // B2 is an ordinary date and B6 holds 1900-01-01, which still becomes a date cell. B5, one day
    // earlier, must read 1899-12-31.
    EXPECT_EQ(b->at("B2").type, "d");
    EXPECT_EQ(b->at("B6").type, "d");
    EXPECT_EQ(b->at("B3").type, "s");
    EXPECT_EQ(b->at("B5").value.toString(), "1899-12-31");
}

// A stop in the middle of the rows ends the reading and leaves no file, and the
// connection reads on; a count beyond a sheet refuses before anything is written.
TEST_P(ExportToExcelTest, AStreamedExportStopsMidwayAndRefusesMoreThanASheet)
{
    const QString numbers =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT i FROM n");
    ASSERT_EQ(qm::countRows(conn(), numbers, {5000}), 5000);
    const QString stopped = path("stopped.xlsx");
    qmtest::RecordedProgress stop;
    // The stop falls among the 5000 rows, after some have been read and before the end, unlike the
    // stop at 0 in the test of the result set.
    stop.cancelAt(2000);
    EXPECT_FALSE(qm::ExportToExcel(conn(), numbers, {5000}, 5000, stopped, {CellKind::Number}, &stop));
    EXPECT_EQ(stop.lastDone(), 2000);
    EXPECT_EQ(stop.ended(), 1);
    EXPECT_FALSE(QFileInfo::exists(stopped));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
    // This query runs on the connection whose reading was just broken off, so it would fail if the
    // unfinished statement still held it. The two students are those of SetUp().
    EXPECT_EQ(qm::sCount(conn(), QStringLiteral("SELECT COUNT(*) AS s_count FROM students")), 2);

    // The query itself would give only five rows. The refusal must therefore come from the count
    // passed in, before reading shows how many rows there are.
    EXPECT_QM_ERROR(
        qm::ExportToExcel(conn(), numbers, {5}, qm::kMaxExportRows + 1, path("big.xlsx"), {CellKind::Number}),
        qm::ErrorCode::WorkbookFailed);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(",").toStdString();
}

// Each test above runs once for each backend, and dbName supplies the suffix that tells the runs
// apart.
INSTANTIATE_TEST_SUITE_P(Backends, ExportToExcelTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
