// 打印 and 导出到Excel of the record windows' grids (one routine, reports/GridOutput):
// every record of the choice, not only the pages the grid has read, under the
// grid's captions, in its order; for each of the three kinds.

#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/RecordGrid.h"
#include "data/Recordset.h"
#include "data/RecordsetModel.h"
#include "domain/Session.h"
#include "query/WorkbookReader.h"
#include "records/FrmRecord.h"
#include "records/RecordRows.h"
#include "records/RecordStore.h"
#include "reports/GridOutput.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"

#include <QAbstractButton>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using qm::records::RecordKind;
using qmtest::child;
using qmtest::Db;

namespace {

// The tests loop over these pointers inside one test body, so the three kinds share one database
// and one fixture object, and whatever a loop leaves behind is still there for the next kind.
const RecordKind* const kKinds[] = {&qm::records::kPrizeKind, &qm::records::kPunishKind, &qm::records::kGradeKind};

class RecordOutputTest : public qmtest::CollegeSessionTest
{
protected:
    // The prefix is the table's name and a hyphen, so the same record has a different ID in each
    // table, as in "Grade-s9a".
    void fill(qmtest::College& college) override
    {
        for (const RecordKind* kind : kKinds)
            qmtest::putRecords(college, *kind, QString(kind->table) + "-");
    }

    void TearDown() override
    {
        // The window has to go before the base class takes its session down. Left to the fixture's
        // destructor, it would outlive that session, since destructors run after TearDown.
        m_window.reset();
        CollegeSessionTest::TearDown();
    }

    // 张三 gets 300 more records: the class 软件1班 has 305, more than a page.
    void addMany(const RecordKind& kind)
    {
        // The recursive query counts i from 1 to 300 and gives the IDs big1001 to big1300, all
        // equally long, so that their text order is their numeric order. With 3 records of s9 and
        // 2 of s10 the class comes to 305; the record of "nobody" is not in it.
        qmtest::execute(settings(), QStringLiteral("INSERT INTO %1 (ID, StuID, %2) WITH RECURSIVE n(i) AS "
                                                   "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                                   "SELECT 'big' || (1000 + i), 's9', 'r' || i FROM n")
                                        .arg(kind.table, kind.textColumn(0)));
    }

    // The messages are cleared first, so a test sees those of this window alone. The new window is
    // built before the assignment destroys the old one, so for a moment both exist.
    FrmRecord& open(const RecordKind& kind)
    {
        messages().clear();
        m_window = std::make_unique<FrmRecord>(kind);
        m_window->show();
        return *m_window;
    }

    // Looked up by object name at each call, so it follows the current window. A pointer kept
    // across open() would dangle.
    qm::ui::RecordGrid* grid() { return child<qm::ui::RecordGrid>(m_window.get(), "DataGrid1"); }
    void press(const char* button)
    {
        QTest::mouseClick(child<QAbstractButton>(m_window.get(), button), Qt::LeftButton);
    }

    // Every record of the class in the window's order, read whole, as the grid shows them.
    QStringList everyRow(const RecordKind& kind)
    {
        // The rows come straight from the store in one unpaged read, so they can be compared with
        // what paging, printing and export deliver. The columns are borrowed from the grid, so a
        // window must be open. The set is declared before the model that points to it and is
        // therefore destroyed after it.
        qm::Recordset all;
        qm::RecordStore(qm::session::Conn(), kind).openForClass(all, "c1");
        qm::RecordsetModel whole(grid()->recordsetModel()->columns());
        whole.setRecordset(&all);
        return qmtest::modelRows(whole);
    }

    // The workbook's rows below the header, cells joined by "|".
    static QStringList bookRows(const qmtest::Workbook& book)
    {
        // Sheet rows count from 1 and row 1 holds the captions, so the data begins at 2. An empty
        // cell is an invalid QVariant and becomes empty text, as in "李四||x|". A sheet with
        // captions alone gives an empty list.
        QStringList out;
        for (int r = 2; r <= book.rows; ++r) {
            QStringList cells;
            for (int c = 1; c <= book.columns; ++c)
                cells << book.at(qmtest::columnLetters(c) + QString::number(r)).value.toString();
            out << cells.join('|');
        }
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FrmRecord> m_window;
};

TEST_P(RecordOutputTest, ExportWritesEveryRecordOfTheChoiceNotOnlyThePagesRead)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        addMany(*kind);
        open(*kind);
        qmtest::clickNode(*child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"), "ac1"); // "<全部>"
        // 256 rows are loaded and 49 of the 305 are not, which is what gives the comparison its
        // meaning: an export of the loaded rows would come out short.
        ASSERT_EQ(grid()->model()->rowCount(), 256);
        const QStringList expected = everyRow(*kind);
        ASSERT_EQ(expected.size(), 305);

        qmtest::ScriptedFileDialogs files;
        const QString path = m_dir.filePath(QString(kind->table) + ".xlsx");
        // The answer is queued before the click because the export asks for its file name while
        // the click is being handled.
        files.chooseNext(path);
        press("cmdStuExport");
        EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
        ASSERT_EQ(files.requests().size(), 1);
        EXPECT_EQ(files.requests().first().fileName, QString::fromUtf8(kind->caption) + "（软件1班）.xlsx");
        EXPECT_EQ(files.requests().first().defaultExt, "xlsx");
        // The grid itself read no further.
        EXPECT_EQ(grid()->model()->rowCount(), 256);

        QString error;
        const auto book = qmtest::readWorkbook(path, &error);
        ASSERT_TRUE(book) << error.toStdString();
        // This has to stop the test on failure, as the loop below takes four captions by index.
        ASSERT_EQ(book->columns, 4);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(book->at(qmtest::columnLetters(c + 1) + "1").value.toString(),
                      QString::fromUtf8(kind->grid[size_t(c)].caption));
            EXPECT_TRUE(book->at(qmtest::columnLetters(c + 1) + "1").bold);
        }
        EXPECT_EQ(bookRows(*book), expected);
        // A dated record's date is a date cell; the name stays text.
        const int dated = int(expected.indexOf(QRegularExpression("^张三\\|2024-01-01\\|.*"))) + 2;
        // List index 0 is sheet row 2, hence the + 2: the record of 2024-01-01 is at index 3 and
        // so in row 5. indexOf gives -1 when nothing matches, which would make 1, the caption row.
        ASSERT_GT(dated, 1);
        EXPECT_EQ(book->at("B" + QString::number(dated)).type, "d");
        EXPECT_EQ(book->at("A" + QString::number(dated)).type, "s");
        messages().clear();
    }
}

TEST_P(RecordOutputTest, ExportAndPrintOfAnEmptyGridSayWhyAndACancelLeavesTheFileAsItWas)
{
    const RecordKind& kind = qm::records::kPrizeKind;
    open(kind);
    qmtest::ScriptedFileDialogs files;
    // The root: no records shown.
    press("cmdStuExport");
    press("cmdPrint");
    EXPECT_EQ(messages().texts(), (QStringList{"没有可导出的数据", "没有可打印的数据"}));
    // The notice for an empty grid comes before any file name is asked for.
    EXPECT_TRUE(files.requests().isEmpty());

    messages().clear();
    qmtest::clickNode(*child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"), "ac1");
    const QString path = m_dir.filePath("old.xlsx");
    {
        // The braces close the file, and so flush it, before the export is pointed at the same
        // path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    qmtest::ScriptedProgress progress;
    progress.cancelAt(1);
    files.chooseNext(path);
    press("cmdStuExport");
    EXPECT_TRUE(messages().texts().isEmpty());
    // Shows that the export had really started when it was cancelled; otherwise an unchanged file
    // would prove nothing.
    ASSERT_FALSE(progress.begun().isEmpty());
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    // The folder lists the old file alone, so the cancelled export left no partial one beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"old.xlsx"});
}

TEST_P(RecordOutputTest, PrintTakesEveryRecordAcrossPagesWithTheKeysShownOnTheButtons)
{
    const RecordKind& kind = qm::records::kGradeKind;
    addMany(kind);
    open(kind);
    qmtest::clickNode(*child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"), "ac1");
    // The grid holds 256 of 305 rows at this point, so the printed table has to get the remaining
    // 49 from elsewhere.
    ASSERT_EQ(grid()->model()->rowCount(), 256);
    // The table holds every record of the choice in the grid's order; the PDF has
    // them on pages with the captions repeated.
    const auto printed = qm::reports::readPrintedTable(m_window->gridRows(), "学生考级管理");
    ASSERT_TRUE(printed);
    QStringList joined;
    for (const QStringList& row : printed->rows)
        joined << row.join('|');
    EXPECT_EQ(joined, everyRow(kind));
    EXPECT_EQ(printed->captions.size(), 4);
    const QString pdf = m_dir.filePath("t.pdf");
    ASSERT_TRUE(qm::reports::writePrintedTablePdf(pdf, *printed));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Page objects are counted in the raw bytes. The character after "/Page" is part of each
    // pattern because "/Type /Pages", the node of the page tree, would otherwise be counted as
    // well.
    const qsizetype pageCount = bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                                bytes.count("/Type /Page/") + bytes.count("/Type /Page ") + bytes.count("/Type /Page>");
    EXPECT_GE(pageCount, 5);

    // A cancelled PDF leaves no file.
    qmtest::RecordedProgress stop;
    stop.cancelAt(1);
    EXPECT_FALSE(qm::reports::writePrintedTablePdf(m_dir.filePath("gone.pdf"), *printed, &stop));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("gone.pdf")));

    // The keys, named in the buttons' tooltips; Ctrl+E exports as the button does.
    EXPECT_TRUE(child<QAbstractButton>(m_window.get(), "cmdPrint")->toolTip().contains("Ctrl+P"));
    EXPECT_TRUE(child<QAbstractButton>(m_window.get(), "cmdStuExport")->toolTip().contains("Ctrl+E"));
    qmtest::ScriptedFileDialogs files;
    // The dialog is cancelled since the request itself is the proof that the key reached the
    // export.
    files.cancelNext();
    m_window->activateWindow();
    // Qt delivers a shortcut to the active window, so the key may not be sent before activation
    // has come through.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(files.requests().size(), 1);
}

// Each of the three tests runs once per database, six runs in all.
INSTANTIATE_TEST_SUITE_P(Backends, RecordOutputTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
