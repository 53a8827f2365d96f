// The import window offscreen on both backends: the preview of a class workbook
// with three faulty rows, the write of the rest (and the student window that
// lists them), all or nothing when the database refuses a row, the write is
// cancelled or overtaken, numbers stored as numbers, the faulty rows and the
// template as workbooks that openpyxl reads, and files that are refused.

#include "app/FrmMain.h"
#include "app/Startup.h"
#include "controls/DropDown.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "import/FrmImport.h"
#include "import/ImportFiles.h"
#include "import/PreviewModel.h"
#include "session/Guard.h"
#include "session/LoadClassTree.h"
#include "students/FrmStudent.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using qmtest::child;
using qmtest::Db;
using namespace qm::importing;

namespace {

// Runs each test on SQLite and on PostgreSQL, with an import window shown over a small seeded
// college. The seed is the base of the counts below: class c1 starts with 3 students and c2 with
// 1.
class ImportWindowTest : public qmtest::SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A skip or a fatal failure in the base class only returns from its own SetUp, so the rest
        // has to be left out here.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        qmtest::College(settings()).small();
        m_dialogs = std::make_unique<qmtest::ScriptedFileDialogs>();
        m_window = std::make_unique<FrmImport>();
        m_window->show();
        // The tester watches the model the grid holds at this moment, through all that a test does
        // to it. In Fatal mode a breach of the model rules aborts the program.
        m_tester = std::make_unique<QAbstractItemModelTester>(grid()->model(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    void TearDown() override
    {
        // The tester goes before the model it watches, and the windows go before the scripted
        // dialogs and the base class's own TearDown.
        m_tester.reset();
        m_students.reset();
        m_window.reset();
        m_dialogs.reset();
        SessionTest::TearDown();
    }

    // The first argument names both the kind of workbook and the file: {"class", "52", "3"}
    // becomes class.xlsx with 52 and 3 passed on. A second call of the same kind in one test
    // therefore writes to the same path. A failure is recorded, but the path is returned all the
    // same.
    QString make(const QStringList& args)
    {
        const QString out = m_dir.filePath(args.value(0) + QStringLiteral(".xlsx"));
        QString error;
        EXPECT_TRUE(qmtest::makeFile(QStringList{args.value(0), out} + args.mid(1), &error)) << error.toStdString();
        return out;
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTableView* grid() { return child<QTableView>(m_window.get(), "gridPreview"); }
    QString summary() { return child<QLabel>(m_window.get(), "LblSummary")->text(); }
    QPushButton* button(const char* name) { return child<QPushButton>(m_window.get(), name); }
    void press(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void choose(const QString& file)
    {
        // The click asks for the file, so the answer has to be queued first.
        m_dialogs->chooseNext(file);
        press("cmdBrowse");
    }
    // Tests that write to the database pick the target class this way before they choose a file.
    // The first CSV file below needs no pick, because its 班级 column names the class.
    void chooseClass(const QString& classId)
    {
        qmtest::clickNode(*child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"), qm::classKeyOf(classId));
    }
    // The preview's faulty rows as "line: problem".
    QStringList faultyRows()
    {
        QStringList out;
        // Goes through the model without asking the view, so rows hidden in the grid are still
        // reported.
        const QAbstractItemModel* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, PreviewModel::kStatusColumn).data().toString() == QStringLiteral("有错误"))
                out << m->index(r, PreviewModel::kLineColumn).data().toString() + ": " +
                           m->index(r, PreviewModel::kProblemColumn).data().toString();
        return out;
    }
    qint64 students(const QString& classId)
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students WHERE ClassID = ?"), {classId})
            .toLongLong();
    }
    void importAnsweringYes()
    {
        // The button asks for confirmation, so the answer is queued before the press. The callers
        // check the database right after this returns and rely on the write having ended by then.
        messages().answerNext(qm::ui::Answer::Yes);
        press("cmdImport");
    }

    QTemporaryDir m_dir;
    std::unique_ptr<qmtest::ScriptedFileDialogs> m_dialogs;
    std::unique_ptr<FrmImport> m_window;
    std::unique_ptr<FrmStudent> m_students;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

const QString kFaultyOfClass[] = {
    QStringLiteral("6: 性别应为“男”或“女”：男性"),
    QStringLiteral("21: 学号与第 11 行重复"),
    QStringLiteral("41: 身份证号的校验位不对（最后一位应为 7）"),
};

} // namespace

TEST_P(ImportWindowTest, AClassWithThreeFaultyRowsImportsTheOthers)
{
    // The student window is opened before the import, so that its count going from 1 to 50 shows
    // that a window already open is refreshed.
    m_students = std::make_unique<FrmStudent>();
    m_students->show();
    qmtest::clickNode(*child<qm::ui::KeyedTree>(m_students.get(), "TreeView1"), QStringLiteral("ac2"));
    ASSERT_EQ(child<qm::ui::KeyedList>(m_students.get(), "ListView1")->count(), 1);

    chooseClass(QStringLiteral("c2"));
    choose(make({QStringLiteral("class"), QStringLiteral("52"), QStringLiteral("3")}));
    EXPECT_EQ(summary(), QStringLiteral("共 52 行：可导入 49 行，有错误 3 行"));
    EXPECT_EQ(faultyRows(), QStringList(std::begin(kFaultyOfClass), std::end(kFaultyOfClass)));
    EXPECT_TRUE(button("cmdImport")->isEnabled());
    EXPECT_TRUE(button("cmdSaveErrors")->isEnabled());
    child<QCheckBox>(m_window.get(), "chkFaultyOnly")->setChecked(true);
    // The grid holds the three faulty rows only, under their own row numbers.
    QList<int> shown;
    for (int r = 0; r < grid()->model()->rowCount(); ++r)
        if (!grid()->isRowHidden(r))
            shown << grid()->model()->headerData(r, Qt::Vertical).toInt() - 1;
    EXPECT_EQ(shown, (QList<int>{4, 19, 39}));
    EXPECT_EQ(faultyRows(), QStringList(std::begin(kFaultyOfClass), std::end(kFaultyOfClass)));
    child<QCheckBox>(m_window.get(), "chkFaultyOnly")->setChecked(false);
    EXPECT_EQ(grid()->model()->rowCount(), 52);

    importAnsweringYes();
    // The first message is the question and the last one the outcome. The question already names
    // the rows that will be left out.
    EXPECT_EQ(messages().texts().value(0), QStringLiteral("确实要导入 49 名学生吗？\n有错误的 3 行不会导入。"));
    EXPECT_EQ(messages().last(), QStringLiteral("导入成功！共导入 49 名学生"));
    EXPECT_EQ(students(QStringLiteral("c2")), 1 + 49);
    EXPECT_FALSE(button("cmdImport")->isEnabled());
    // A transaction left open would take in whatever is written next on the session's connection.
    EXPECT_FALSE(qm::session::Conn().inTransaction());
    // The student window's list of that class was read again.
    EXPECT_EQ(child<qm::ui::KeyedList>(m_students.get(), "ListView1")->count(), 50);

    // A row as the editor would have stored it: the date as yyyy-mm-dd, empty cells as empty text.
    const QList<QVariantList> row = qmtest::rows(
        settings(),
        QStringLiteral(
            "SELECT StuName, Sex, Birth, Id_Card, Mobile, Memo, length(StuID) FROM students WHERE StuNo = ?"),
        {QStringLiteral("2023000001")});
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("学生1"));
    EXPECT_EQ(row[0][1].toString(), QStringLiteral("男"));
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("2005-01-02"));
    EXPECT_EQ(row[0][3].toString(), QStringLiteral("320102200501020018"));
    EXPECT_EQ(row[0][4].toString(), QStringLiteral("13800000001"));
    // NULL and empty text both turn into an empty QString, so this check is the one that tells
    // them apart.
    EXPECT_FALSE(row[0][5].isNull());
    EXPECT_EQ(row[0][5].toString(), QString());
    EXPECT_EQ(row[0][6].toInt(), 20);
    // The 学号 used twice in the file went in once (its first row), the faulty rows not at all.
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students WHERE StuNo IN (?, ?, ?)"),
                             {QStringLiteral("2023000010"), QStringLiteral("2023000005"), QStringLiteral("2023000040")})
                  .toInt(),
              1);
}

TEST_P(ImportWindowTest, NumbersInAWorkbookAreReadAsTheirDigits)
{
    chooseClass(QStringLiteral("c1"));
    // A double keeps about 15 to 17 significant digits, so an 18-digit 身份证号 saved as a number has
    // lost its last digits in the file itself and can only be refused. Shorter numbers survive
    // exactly and must come out as plain digits, without an exponent or a decimal point.
    choose(make({QStringLiteral("numbers")}));
    EXPECT_EQ(summary(), QStringLiteral("共 3 行：可导入 1 行，有错误 2 行"));
    const QAbstractItemModel* m = grid()->model();
    // A field of the file is found at its own index counted from kFirstValueColumn.
    EXPECT_EQ(m->index(0, PreviewModel::kFirstValueColumn + kNoColumn).data().toString(), QStringLiteral("2023000001"));
    EXPECT_EQ(faultyRows(),
              (QStringList{QStringLiteral("2: 身份证号以数字形式保存，已丢失位数（请把该列设为文本后重新输入）"),
                           QStringLiteral("4: 身份证号以数字形式保存，已丢失位数（请把该列设为文本后重新输入）")}));
    importAnsweringYes();
    const QList<QVariantList> row = qmtest::rows(
        settings(), QStringLiteral("SELECT StuNo, Birth, Id_Card, Mobile, PostCard FROM students WHERE StuName = ?"),
        {QStringLiteral("带零学号")});
    ASSERT_EQ(row.size(), 1);
    // The leading zeros reach the database: 007 is stored as three characters, not as 7.
    EXPECT_EQ(row[0][0].toString(), QStringLiteral("007"));
    EXPECT_EQ(row[0][1].toString(), QStringLiteral("2005-03-14"));
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("320102200503140072"));
    EXPECT_EQ(row[0][3].toString(), QStringLiteral("13800138000"));
    EXPECT_EQ(row[0][4].toString(), QStringLiteral("210000"));
}

TEST_P(ImportWindowTest, ARowTheDatabaseRefusesLeavesNothingWritten)
{
    // Both branches set up the same refusal of one 学号. SQLite holds the action inside the trigger,
    // while PostgreSQL needs a function for the trigger to call.
    if (GetParam() == Db::SQLite) {
        qmtest::execute(settings(),
                        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON students "
                                       "WHEN NEW.StuNo = '2023000030' BEGIN SELECT RAISE(ABORT, 'no'); END"));
    } else {
        qmtest::execute(settings(),
                        QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                       "BEGIN IF NEW.StuNo = '2023000030' THEN RAISE EXCEPTION 'no'; END IF; "
                                       "RETURN NEW; END $$"));
        qmtest::execute(settings(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON students FOR EACH ROW "
                                                   "EXECUTE FUNCTION refuse()"));
    }
    chooseClass(QStringLiteral("c2"));
    choose(make({QStringLiteral("class"), QStringLiteral("120"), QStringLiteral("0")}));
    // The preview knows nothing of the trigger and reports all 120 rows as ready. The refusal
    // comes during the write, at row 30, when rows ahead of it may already be inserted and have to
    // be rolled back.
    EXPECT_EQ(summary(), QStringLiteral("共 120 行：可导入 120 行，有错误 0 行"));
    importAnsweringYes();
    EXPECT_EQ(students(QStringLiteral("c2")), 1);
    EXPECT_FALSE(qm::session::Conn().inTransaction());
    EXPECT_TRUE(summary().startsWith(QStringLiteral("导入失败，没有写入任何学生。"))) << summary().toStdString();
    EXPECT_NE(messages().last(), QStringLiteral("导入成功！共导入 120 名学生"));
    EXPECT_TRUE(button("cmdImport")->isEnabled()); // the user may try again
}

// The write itself (cancelled, overtaken) is tested in StudentWriteTest.
TEST_P(ImportWindowTest, AnOvertakenWriteIsSaidAndTheRowsCheckedAgain)
{
    chooseClass(QStringLiteral("c2"));
    choose(make({QStringLiteral("class"), QStringLiteral("120"), QStringLiteral("0")}));
    // A number stored by another user after the preview: nothing is written.
    qmtest::College(settings())
        .student(QStringLiteral("late"), QStringLiteral("c1"), QStringLiteral("2023000077"), QStringLiteral("后来的"));
    // The late student is in c1 while the import goes to c2: a 学号 counts as taken whichever class
    // holds it.
    importAnsweringYes();
    EXPECT_FALSE(qm::session::Conn().inTransaction());
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("学号 2023000077 已经存在")))
        << messages().last().toStdString();
    // The preview is up to date again without a new choice of file: the row with 2023000077 is now
    // faulty, which leaves 119 of 120.
    EXPECT_EQ(summary(), QStringLiteral("共 120 行：可导入 119 行，有错误 1 行"));
    EXPECT_EQ(students(QStringLiteral("c2")), 1);
}

TEST_P(ImportWindowTest, FaultyRowsAndTheTemplateAreWorkbooks)
{
    chooseClass(QStringLiteral("c2"));
    choose(make({QStringLiteral("class"), QStringLiteral("52"), QStringLiteral("3")}));
    const QString faulty = path(QStringLiteral("faulty.xlsx"));
    m_dialogs->chooseNext(faulty);
    press("cmdSaveErrors");
    EXPECT_EQ(messages().last(), QStringLiteral("保存成功！"));
    const QStringList cells = qmtest::openpyxlCells(faulty);
    // The @ is the text format of Excel: digits typed into such a cell later stay text and are not
    // rounded. Column 17 holds 问题 here but 班级 in the template below, so the two files differ in
    // their last column.
    EXPECT_TRUE(cells.contains(QStringLiteral("1|17|str|问题|@"))) << cells.join("\n").toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("2|3|str|男性|@")));
    EXPECT_TRUE(cells.contains(QStringLiteral("3|17|str|学号与第 11 行重复|@")));
    EXPECT_TRUE(cells.contains(QStringLiteral("4|4|str|2005-02-10|@")));
    EXPECT_FALSE(cells.join("\n").contains(QStringLiteral("5|1|")));
    // Read again, the saved rows show the same problems (the problem column is ignored).
    choose(faulty);
    EXPECT_EQ(summary(), QStringLiteral("共 3 行：可导入 1 行，有错误 2 行"));

    const QString blank = path(QStringLiteral("template.xlsx"));
    m_dialogs->chooseNext(blank);
    press("cmdTemplate");
    EXPECT_EQ(messages().last(), QStringLiteral("导出成功！"));
    const QStringList header = qmtest::openpyxlCells(blank);
    // Seventeen cells, the last of them in row 1, mean a header with nothing below it. A failed
    // read would give a single entry and stop here.
    ASSERT_EQ(header.size(), 17) << header.join("\n").toStdString();
    EXPECT_EQ(header.first(), QStringLiteral("1|1|str|学号|@"));
    EXPECT_EQ(header.value(7), QStringLiteral("1|8|str|身份证号|@"));
    EXPECT_EQ(header.last(), QStringLiteral("1|17|str|班级|@"));
}

TEST_P(ImportWindowTest, CsvTextInItsEncodingAndRefusedFiles)
{
    // The literal below is split before the digit 1 because a hex escape takes in every hex digit
    // that follows it: \xFE1 would be one escape.
    const QString csv = path(QStringLiteral("gbk.csv"));
    // 学号,姓名,班级 / G1,英,计算机系/软件1班 in GB18030.
    qmtest::writeBytes(csv, QByteArray("\xD1\xA7\xBA\xC5,\xD0\xD5\xC3\xFB,\xB0\xE0\xBC\xB6\r\n"
                                       "G1,\xD3\xA2,\xBC\xC6\xCB\xE3\xBB\xFA\xCF\xB5/\xC8\xED\xBC\xFE"
                                       "1\xB0\xE0\r\n"));
    // In the bytes D1 A7 BA C5 the first two could be UTF-8, but BA cannot begin a character, so
    // detection settles on GB18030.
    choose(csv);
    EXPECT_EQ(summary(), QStringLiteral("共 1 行：可导入 1 行，有错误 0 行（编码：自动检测为 GB18030）"));
    EXPECT_EQ(grid()->model()->index(0, PreviewModel::kFirstValueColumn + kNameColumn).data().toString(),
              QStringLiteral("英"));
    // Read as UTF-8 instead, the header is not found.
    messages().clear();
    // A change of encoding reads the chosen file again at once, without a second browse. The
    // messages were cleared so that the last one can only come from this reading.
    child<qm::ui::DropDown>(m_window.get(), "CboEncoding")->setSelectedIndex(1);
    EXPECT_TRUE(messages().last().contains(QStringLiteral("没有“学号”列"))) << messages().last().toStdString();
    EXPECT_TRUE(summary().endsWith(QStringLiteral("（有按 UTF-8 无法识别的字节，可在“CSV 编码”中改选 GB18030）")))
        << summary().toStdString();
    EXPECT_FALSE(button("cmdImport")->isEnabled());

    // A UTF-8 mark before GB18030 text: the bytes that do not decode are a row's
    // problem, and the other encoding is offered.
    const QString marked = path(QStringLiteral("marked.csv"));
    qmtest::writeBytes(marked, "\xEF\xBB\xBF" + QStringLiteral("学号,姓名\r\n").toUtf8() + "G2,\xD5\xC5\xC8\xFD\r\n");
    choose(marked);
    // The mark alone decides for UTF-8. The header decodes, so the file is accepted and the damage
    // stays with the one row.
    EXPECT_EQ(summary(), QStringLiteral("共 1 行：可导入 0 行，有错误 1 行（编码：自动检测为 UTF-8）"
                                        "（有按 UTF-8 无法识别的字节，可在“CSV 编码”中改选 GB18030）"));

    const QString renamed = path(QStringLiteral("renamed.xlsx"));
    qmtest::writeBytes(renamed, "学号,姓名\n1,张三\n");
    choose(renamed);
    EXPECT_TRUE(messages().last().startsWith(QStringLiteral("这个文件不是 Excel 工作簿")))
        << messages().last().toStdString();
    EXPECT_FALSE(button("cmdImport")->isEnabled());
    // The file before this one showed a row. A refused file must clear it, or the grid would show
    // data that is not from the chosen file.
    EXPECT_EQ(grid()->model()->rowCount(), 0);
}

TEST_P(ImportWindowTest, TheFrameOffersTheCommandAfterTheStudentWindow)
{
    // The fixture's own window goes first, so that the import window found below is the one the
    // frame opened.
    m_window.reset();
    qm::session::CurUserNo = QStringLiteral("teacher"); // any user, not only the administrator
    FrmMain frame;
    qm::app::registerCommands(frame);
    frame.show();
    QStringList captions;
    for (QAction* a : frame.findChild<QMenu*>(QStringLiteral("mnu1"))->actions())
        captions << a->text();
    EXPECT_EQ(captions,
              (QStringList{QStringLiteral("班级设置"), QStringLiteral("学生管理"), QStringLiteral("导入学生…")}));
    QAction* command = frame.findChild<QAction*>(QStringLiteral("mnu1_3"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    // The command is offered in the menu only and must not turn up on the toolbar.
    for (QAction* a : frame.findChild<QToolBar*>(QStringLiteral("Toolbar1"))->actions())
        EXPECT_NE(a->text(), QStringLiteral("导入学生…"));
    command->trigger();
    // The frame keeps the window under the name of the action that opened it, so one name finds
    // both.
    QMdiSubWindow* sub = frame.childWindow(QStringLiteral("mnu1_3"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("导入学生"));
    EXPECT_NE(qobject_cast<FrmImport*>(sub->widget()), nullptr);
}

TEST_P(ImportWindowTest, LongWorkShowsProgressAndItsCancelWritesNothing)
{
    chooseClass(QStringLiteral("c2"));
    // Enough rows for the write to report progress as well. The read reports even for the 52 rows
    // at the end of this test.
    const int rows = FrmImport::kProgressRows + 100;
    const QString file = make({QStringLiteral("class"), QString::number(rows), QStringLiteral("0")});
    {
        // The read is cancelled as soon as it reports.
        qmtest::ScriptedProgress progress;
        progress.cancelAt(0);
        choose(file);
        ASSERT_EQ(progress.begun().size(), 1);
        EXPECT_EQ(progress.begun().at(0).label, QStringLiteral("正在读取文件…"));
        EXPECT_EQ(progress.ended(), 1);
    }
    EXPECT_EQ(summary(), QStringLiteral("已取消读取文件"));
    // A cancelled read leaves no preview at all, not one of the rows read so far.
    EXPECT_EQ(m_window->preview(), nullptr);
    EXPECT_FALSE(button("cmdImport")->isEnabled());

    qmtest::ScriptedProgress progress;
    choose(file);
    ASSERT_NE(m_window->preview(), nullptr);
    ASSERT_EQ(m_window->preview()->readyCount(), rows);
    // The write is cancelled as soon as it reports.
    progress.cancelAt(0);
    // The cancel was set after the file had been read, so it meets the write and not the read.
    importAnsweringYes();
    ASSERT_EQ(progress.begun().size(), 2);
    EXPECT_EQ(progress.begun().at(1).label, QStringLiteral("正在导入学生…"));
    EXPECT_EQ(progress.begun().at(1).total, rows);
    // A cancelled job must end its progress too, so the number ended equals the number begun.
    EXPECT_EQ(progress.ended(), 2);
    EXPECT_EQ(messages().last(), QStringLiteral("导入已取消，没有写入任何学生"));
    EXPECT_EQ(students(QStringLiteral("c2")), 1);
    EXPECT_FALSE(qm::session::Conn().inTransaction());
    EXPECT_TRUE(button("cmdImport")->isEnabled());

    // A write of fewer rows shows no progress.
    qmtest::ScriptedProgress small;
    // This writes class.xlsx anew and reports to small, although progress still exists. Its
    // students begin at 2023000001 again, so their import also shows that the cancelled write left
    // none of these numbers behind.
    choose(make({QStringLiteral("class"), QStringLiteral("52"), QStringLiteral("0")}));
    importAnsweringYes();
    ASSERT_EQ(small.begun().size(), 1);
    EXPECT_EQ(small.begun().at(0).label, QStringLiteral("正在读取文件…"));
    EXPECT_EQ(messages().last(), QStringLiteral("导入成功！共导入 52 名学生"));
}

TEST_P(ImportWindowTest, ATitledSheetWithHiddenAndMergedCells)
{
    chooseClass(QStringLiteral("c1"));
    choose(make({QStringLiteral("titled")}));
    EXPECT_EQ(summary(), QStringLiteral("共 4 行：可导入 4 行，有错误 0 行"));
    importAnsweringYes();
    // The 3 seeded students of c1 and the 4 rows of the sheet.
    EXPECT_EQ(students(QStringLiteral("c1")), 3 + 4);
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT length(Memo) FROM students WHERE StuNo = ?"),
                             {QStringLiteral("2023000003")})
                  .toInt(),
              10000);
    // A merged range stores its value in its first cell. Political_Party has it, and the fields
    // expected empty must not receive a copy.
    const QList<QVariantList> merged = qmtest::rows(
        settings(), QStringLiteral("SELECT Political_Party, Family_Place, Nationality FROM students WHERE StuNo = ?"),
        {QStringLiteral("2023000004")});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0][0].toString(), QStringLiteral("共青团员"));
    EXPECT_EQ(merged[0][1].toString(), QString());
    EXPECT_EQ(merged[0][2].toString(), QString());
}

// The last argument turns the parameter into the end of each test's name, so a failure tells on
// which database it happened.
INSTANTIATE_TEST_SUITE_P(Backends, ImportWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);
