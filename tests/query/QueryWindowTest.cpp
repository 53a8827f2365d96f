// The combined query window through its real controls, offscreen: the query and
// its count, the refresh rules of the detail tabs, the archive tab and its
// download, and both exports read back with openpyxl.

#include "app/FrmMain.h"
#include "app/Startup.h"
#include "controls/DatePick.h"
#include "controls/DropDown.h"
#include "controls/ElidedLabel.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/PhotoBox.h"
#include "controls/RecordGrid.h"
#include "data/Error.h"
#include "data/PagedQuery.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "query/FrmQuery.h"
#include "query/WorkbookReader.h"
#include "session/Guard.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/TestPictures.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// Compared word for word with the filter the student export hands to its save dialog. Caption and
// pattern alternate between the bars, so the string holds two pairs.
const QString kWorkbookFilter = QStringLiteral("Microsoft Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*");

// The small college, with 王五 (A01) photographed, evaluations in two terms of
// 2023-2024 for 李四 (s10) and one for 赵六 (sB), and archives under the root and 软件1班.
class QueryWindowTest : public qmtest::CollegeSessionTest
{
protected:
    // The expected lists in the tests below are worked out from these rows, so a row added or
    // changed here moves counts and orders in several tests at once.
    void fill(qmtest::College& college) override
    {
        // Only sA gets a picture here. The card test needs both sides: 王五 with a photo and 赵六
        // without one.
        qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = 'sA'", {qmtest::pictureBytes("PNG")});
        // Total and rank come as QVariant so that 80.25 and 81 can share one parameter. SMoral is
        // 90.5 in every row, the number the evaluation export is later checked for in cell E2.
        const auto score = [&](const char* id, const char* stu, const char* y1, const char* y2, const char* term,
                               const QVariant& total, const QVariant& order) {
            college.insert("Score", {{"ID", id},
                                     {"StuID", stu},
                                     {"SYear1", y1},
                                     {"SYear2", y2},
                                     {"STerm", term},
                                     {"SDate", "2024-01-10"},
                                     {"SMoral", 90.5},
                                     {"STotal", total},
                                     {"SOrder", order}});
        };
        // For the first term e1 and e3 are set against each other: by number 10 comes before B01,
        // by rank B01 (1) comes before 10 (2). The two orders therefore differ and a change of
        // CboASC can be seen.
        score("e1", "s10", "2023", "2024", "一", 80.25, 2);
        score("e2", "s10", "2023", "2024", "二", 81, 1);
        score("e3", "sB", "2023", "2024", "一", 95, 1);
        score("e4", "s10", "2022", "2023", "二", 70, 3);
        // The explicit length 9 (3 + 1 + 5) keeps the bytes after the embedded NUL; without it
        // QByteArray would stop at "doc". A download that treats the document as text would then
        // show up as a shorter file.
        college.insert("Archives", {{"ID", "r1"},
                                    {"ClassID", "0"},
                                    {"ArcNo", "G-1"},
                                    {"ArcName", "学院章程"},
                                    {"ArcDate", "2020-09-01"},
                                    {"Doc", QByteArray("doc\0bytes", 9)},
                                    {"DocName", "章程.doc"}});
        // C-2 goes in before C-1, so the archive tab can list C-1 first only by sorting, not by
        // the order of insertion. Neither of the two class archives has a document, which is what
        // hides the download link for them.
        college.insert("Archives", {{"ID", "r2"},
                                    {"ClassID", "c1"},
                                    {"ArcNo", "C-2"},
                                    {"ArcName", "班级日志"},
                                    {"Keyword", "日志"},
                                    {"Content", "内容"}});
        college.insert("Archives", {{"ID", "r3"}, {"ClassID", "c1"}, {"ArcNo", "C-1"}, {"ArcName", "班委名单"}});
    }

    // The base class prepares first, and the window is built on the outcome. A skip or a fatal
    // failure in the base SetUp only returns from that function, so it has to be asked for here
    // before a window is opened.
    void SetUp() override
    {
        CollegeSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fixed day makes the preset school year and term the same whenever the tests run:
        // 2024-03-01 gives 2023, 2024 and 二.
        m_window = std::make_unique<FrmQuery>(nullptr, QDate(2024, 3, 1));
        m_window->show();
    }

    // The window goes before the base class takes down what the window was built on. Resetting an
    // empty pointer does nothing, so this also holds after a skipped SetUp and after the frame
    // test, which drops the window itself.
    void TearDown() override
    {
        m_window.reset();
        CollegeSessionTest::TearDown();
    }

    FrmQuery& w() { return *m_window; }
    // Looks the control up by its object name on each call and needs m_window alive. The frame
    // test has no m_window and so has to search its own subwindow instead.
    template <typename T> T* get(const char* name) { return child<T>(m_window.get(), name); }
    void press(const char* button) { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }
    void showTab(int tab) { get<QTabWidget>("SSTab1")->setCurrentIndex(tab); }
    // The keys are an "a" followed by the id of the node: a0 is the root, ac1 the class c1.
    void clickNode(const char* key) { qmtest::clickNode(*get<qm::ui::KeyedTree>("TreeView1"), key); }
    // A label's text once the events waiting have run (the count comes after the first screen).
    QString label(const char* name)
    {
        // Running the events is itself a step of the test. Where the state before the count
        // matters, the label has to be read through get<QLabel>() instead, as the paging test
        // does.
        QCoreApplication::processEvents();
        return get<QLabel>(name)->text();
    }
    // Empties the condition boxes but leaves the tree alone, so the node clicked last still limits
    // the next query.
    void clearConditions()
    {
        for (const char* box : {"txtQStuNo", "txtQStuName", "txtQDormRoom", "txtQId_Card"})
            get<QLineEdit>(box)->clear();
        get<QComboBox>("CboQSex")->setEditText(QString());
        get<qm::ui::DatePick>("DtQBirth1")->clear();
        get<qm::ui::DatePick>("DtQBirth2")->clear();
    }
    // Queries by name alone, within the node that is selected. An empty name therefore finds
    // everyone under that node. The waiting events are not run here; label() does that.
    void query(const char* name)
    {
        clearConditions();
        get<QLineEdit>("txtQStuName")->setText(QString::fromUtf8(name));
        press("cmdQuery");
    }
    // A grid's column of `field` as shown.
    QStringList column(const char* grid, int col)
    {
        QStringList out;
        const QAbstractItemModel* m = get<qm::ui::RecordGrid>(grid)->model();
        // Covers the rows the model holds at this moment. A row that is counted but not read yet
        // gives an empty string, so in a large result this list can have gaps.
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    int rows(const char* grid) { return get<qm::ui::RecordGrid>(grid)->model()->rowCount(); }

    std::unique_ptr<FrmQuery> m_window;
    // Each test has its own fixture object and so its own folder, which is removed with it.
    // Exports of different tests cannot meet under the same name.
    QTemporaryDir m_dir;
};

// Pins the state before any query: nothing found, an empty filter and the condition boxes blank,
// while the term boxes are preset from the date given to the window.
TEST_P(QueryWindowTest, OpensEmptyWithTheConditionFrameCleared)
{
    EXPECT_EQ(w().windowTitle(), "综合查询");
    EXPECT_EQ(get<QTabWidget>("SSTab1")->currentIndex(), 0);
    EXPECT_EQ(get<QTabWidget>("SSTab1")->count(), 8);
    EXPECT_EQ(rows("dg_Student"), 0);
    EXPECT_EQ(get<qm::ui::RecordGrid>("dg_Student")->model()->columnCount(), 18);
    EXPECT_EQ(label("Lab_StuCount"), "0");
    EXPECT_TRUE(w().filter().isEmpty());
    // "0" stands for no current student.
    EXPECT_EQ(w().currentStudentId(), "0");
    QComboBox* sex = get<QComboBox>("CboQSex");
    EXPECT_TRUE(sex->isEditable());
    EXPECT_EQ(sex->count(), 2);
    EXPECT_EQ(sex->itemText(0), "男");
    EXPECT_EQ(sex->itemText(1), "女");
    EXPECT_EQ(sex->currentText(), "");
    for (const char* box : {"txtQStuNo", "txtQStuName", "txtQDormRoom", "txtQId_Card"})
        EXPECT_EQ(get<QLineEdit>(box)->maxLength(), 15) << box;
    EXPECT_FALSE(get<qm::ui::DatePick>("DtQBirth1")->hasDate());
    EXPECT_FALSE(get<qm::ui::DatePick>("DtQBirth2")->hasDate());
    // 2024-03-01 lies in the second term of 2023-2024; the boxes wait for Option2.
    EXPECT_EQ(get<qm::ui::DropDown>("CboYear1")->selectedText(), "2023");
    EXPECT_EQ(get<qm::ui::DropDown>("CboYear2")->selectedText(), "2024");
    EXPECT_EQ(get<qm::ui::DropDown>("CboTerm")->selectedText(), "二");
    EXPECT_EQ(get<qm::ui::DropDown>("CboASC")->selectedText(), "学号");
    // The list of years starts at 2000. The export test relies on that year being there to choose
    // a term without evaluations.
    EXPECT_EQ(get<qm::ui::DropDown>("CboYear1")->itemText(0), "2000");
    EXPECT_FALSE(get<qm::ui::DropDown>("CboYear1")->isEnabled());
    EXPECT_TRUE(get<QRadioButton>("Option1")->isChecked());
}

// Each case sets one node and up to two conditions and compares the numbers found in their order
// as well as the count. Numbers sort as text, which puts "10" before "9".
TEST_P(QueryWindowTest, TheQueryFindsByTheNodeAndTheConditionsAndCountsThem)
{
    struct Case
    {
        const char* node;
        const char* no;
        const char* sex;
        QStringList found;
    };
    // Node and conditions all have to hold. A number is matched from its beginning: under ac1 the
    // text "1" finds 10 but not A01, which merely contains a 1. Blanks around the sex are dropped,
    // so " 男 " still finds A01. A department node takes in the students of its classes, and ad2
    // has none.
    const Case cases[] = {
        {"a0", "", "", {"10", "9", "A01", "B01", "D01"}},
        {"ac2", "", "", {"B01"}},
        {"ad1", "", "", {"10", "9", "A01", "B01", "D01"}},
        {"ad2", "", "", {}},
        {"a0", "A", "", {"A01"}},
        {"a0", "", " 男 ", {"A01"}},
        {"ac1", "1", "", {"10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node + std::string(" ") + c.no + "/" + c.sex);
        // The boxes keep their text from one case to the next, so each case starts from blank
        // ones.
        clearConditions();
        clickNode(c.node);
        get<QLineEdit>("txtQStuNo")->setText(QString::fromUtf8(c.no));
        get<QComboBox>("CboQSex")->setEditText(QString::fromUtf8(c.sex));
        press("cmdQuery");
        EXPECT_EQ(column("dg_Student", 0), c.found);
        EXPECT_EQ(label("Lab_StuCount"), QString::number(c.found.size()));
    }
    // Department and class names ride along; a class under the root has no department.
    clearConditions();
    clickNode("a0");
    press("cmdQuery");
    EXPECT_EQ(column("dg_Student", 16), (QStringList{"计算机系", "计算机系", "计算机系", "计算机系", ""}));
    EXPECT_EQ(column("dg_Student", 17), (QStringList{"软件1班", "软件1班", "软件1班", "软件2班", "计算机系"}));
}

TEST_P(QueryWindowTest, EscRunsTheQueryAndTheWindowStaysOpen)
{
    w().activateWindow();
    // Keyboard focus needs an active window, so the test stops here if the window does not become
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    get<QLineEdit>("txtQStuNo")->setFocus();
    get<QLineEdit>("txtQStuNo")->setText("B");
    QTest::keyClick(get<QLineEdit>("txtQStuNo"), Qt::Key_Escape);
    EXPECT_TRUE(w().isVisible());
    // B matches B01 alone. The count stood at 0 when the window opened, so the 1 shows that the
    // key really ran the query.
    EXPECT_EQ(label("Lab_StuCount"), "1");
}

// The card is filled lazily: a query with the student list in front leaves its labels blank, and
// bringing the tab forward fills them. Later queries are made with the card in front and have to
// refresh it without a change of tab.
TEST_P(QueryWindowTest, TheCardShowsTheCurrentStudentWhenItsTabComesToTheFront)
{
    query("王五");
    EXPECT_EQ(label("Lbl_StuNo"), ""); // tab 0 needs nothing more
    showTab(FrmQuery::Card);
    const std::pair<const char*, const char*> shown[] = {
        {"Lbl_StuNo", "A01"},
        {"Lbl_StuName", "王五"},
        {"Lbl_Sex", "男"},
        {"Lbl_Nationality", "汉族"},
        {"Lbl_Political_Party", "共青团员"},
        {"Lbl_Family_Place", "四川省成都市"},
        {"Lbl_Duty", "班长"},
        {"Lbl_DormRoom", "3栋602"},
        {"Lbl_DormPhone", "027-1"},
        {"Lbl_Mobile", "180"},
        {"Lbl_Id_Card", "510104"},
        {"Lbl_Address", "锦江区31号"},
        {"Lbl_PostCard", "610021"},
        {"Lbl_Family_Phone", "028-2"},
        {"Lbl_Memo", "第一行 第二行"},
        {"Lbl_Department", "计算机系"},
        {"Lbl_Class", "软件1班"},
    };
    for (const auto& [name, text] : shown)
        EXPECT_EQ(label(name), QString::fromUtf8(text)) << name;
    // The birthday is only checked for being there, so its display format is not pinned by this
    // test.
    EXPECT_FALSE(label("Lbl_Birth").isEmpty());
    EXPECT_TRUE(get<qm::ui::PhotoBox>("Image1")->hasPicture());

    // A student without photo: an empty picture, the card filled.
    query("赵六");
    EXPECT_EQ(label("Lbl_StuNo"), "B01");
    EXPECT_FALSE(get<qm::ui::PhotoBox>("Image1")->hasPicture());
    // Nobody found: an empty card.
    query("无此人");
    EXPECT_EQ(label("Lab_StuCount"), "0");
    EXPECT_EQ(label("Lbl_StuNo"), "");
    EXPECT_EQ(label("Lbl_Class"), "");
    EXPECT_FALSE(get<qm::ui::PhotoBox>("Image1")->hasPicture());
    // Neither a missing photo nor an empty result may raise a message box.
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join(",").toStdString();
}

TEST_P(QueryWindowTest, ACardValueTooLongForItsBoxEndsInAnEllipsisAndShowsWholeAsTooltip)
{
    const QString address = QStringLiteral("四川省成都市锦江区东大街紫东楼段一百二十三号附九号"
                                           "某某小区七栋二单元十四楼一千四百零二号房间");
    // The row is changed before the query and before the card is filled, so the window first meets
    // the long address when it shows it.
    qmtest::execute(settings(), "UPDATE students SET Address = ? WHERE StuID = 'sA'", {address});
    query("王五");
    showTab(FrmQuery::Card);
    auto* box = get<qm::ui::ElidedLabel>("Lbl_Address");
    // A precondition: if the address fitted, there would be nothing to cut and the checks below
    // would fail for the wrong reason.
    ASSERT_LT(box->width(), box->fontMetrics().horizontalAdvance(address)) << "the window is wide enough for it";
    (void)box->grab();               // paints it
    EXPECT_EQ(box->text(), address); // the value itself stays whole
    EXPECT_TRUE(box->isCut());
    EXPECT_TRUE(box->shownText().endsWith(QStringLiteral("…"))) << box->shownText().toStdString();
    // Without its last character, the ellipsis, the shown text has to be a beginning of the full
    // address. This rules out a cut in the middle.
    EXPECT_TRUE(address.startsWith(box->shownText().chopped(1)));
    EXPECT_EQ(box->toolTip(), address);

    // The opposite case: A01 fits, so it is shown whole and gets no tooltip.
    auto* number = get<qm::ui::ElidedLabel>("Lbl_StuNo");
    (void)number->grab();
    EXPECT_FALSE(number->isCut());
    EXPECT_EQ(number->shownText(), QStringLiteral("A01"));
    EXPECT_TRUE(number->toolTip().isEmpty());
}

// Goes through the five detail grids with the same three steps: a query behind another tab leaves
// the grid empty, showing the tab fills it, and a query in front of it refreshes it at once.
TEST_P(QueryWindowTest, TheGridsFollowTheCurrentStudentOnTheirTabsOnly)
{
    struct GridCase
    {
        int tab;
        const char* grid;
        int column;
        QStringList forLi; // 李四 (s10)
    };
    // The scores come newest first: the later school year before the earlier one, and within
    // 2023-2024 the term 二 before 一 before 1.
    const GridCase cases[] = {
        {FrmQuery::Family, "dg_Family", 0, {"李母"}},
        {FrmQuery::Prizes, "dg_Prize", 0, {"李四"}},
        {FrmQuery::Punishments, "dg_Punish", 0, {"李四"}},
        {FrmQuery::Grades, "dg_Grade", 2, {"CET-4"}},
        {FrmQuery::Scores, "dg_Score", 2, {"2023～2024(二)", "2023～2024(一)", "2023～2024(1)", "2022～2023(二)"}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.grid);
        // Each round returns to the student list first. Otherwise the tab of the round before
        // would still be in front while the query runs.
        showTab(FrmQuery::Students);
        query("李四");
        EXPECT_EQ(rows(c.grid), 0); // not refreshed while another tab is showing
        showTab(c.tab);
        EXPECT_EQ(column(c.grid, c.column), c.forLi);
        // After a query while the tab is showing, the grid follows at once.
        query("无此人");
        EXPECT_EQ(rows(c.grid), 0);
    }
}

// Option1 lists all terms of the current student, Option2 one term for all students the last query
// found. The test changes boxes and queries with the tab in front, so the grid has to follow each
// step by itself.
TEST_P(QueryWindowTest, TheEvaluationOptionsShowOneStudentOrTheFoundStudentsOfOneTerm)
{
    auto* term = get<qm::ui::DropDown>("CboTerm");
    auto* order = get<qm::ui::DropDown>("CboASC");
    showTab(FrmQuery::Scores);
    // Before any query the filter is empty: Option2 shows the term for every student,
    // and the grid follows the boxes even though no student was found yet.
    QTest::mouseClick(get<QRadioButton>("Option2"), Qt::LeftButton);
    EXPECT_TRUE(term->isEnabled());
    EXPECT_EQ(column("dg_Score", 2), QStringList{"2023～2024(二)"});
    // Term 一 of 2023-2024 has two evaluations, e1 for 10 and e3 for B01. By number 10 comes first;
    // by rank B01 does, with rank 1 and a total of 95.
    term->setSelectedText("一");
    EXPECT_EQ(column("dg_Score", 0), (QStringList{"10", "B01"}));
    order->setSelectedText("名次");
    EXPECT_EQ(column("dg_Score", 0), (QStringList{"B01", "10"}));
    EXPECT_EQ(column("dg_Score", 11), (QStringList{"1", "2"}));
    EXPECT_EQ(column("dg_Score", 10), (QStringList{"95", "80.25"}));

    // The filter of the last query restricts it.
    query("李");
    EXPECT_EQ(column("dg_Score", 0), QStringList{"10"});
    query("无此人");
    EXPECT_EQ(rows("dg_Score"), 0);

    // Option1: the current student only, newest term first; the boxes rest.
    query("");
    QTest::mouseClick(get<QRadioButton>("Option1"), Qt::LeftButton);
    EXPECT_FALSE(term->isEnabled());
    EXPECT_FALSE(order->isEnabled());
    EXPECT_EQ(column("dg_Score", 2),
              (QStringList{"2023～2024(二)", "2023～2024(一)", "2023～2024(1)", "2022～2023(二)"}));
}

// The list shows the archives of the selected node itself. The root has one entry although the
// class c1 below it has two more, unlike the student query, which takes in the nodes below.
TEST_P(QueryWindowTest, TheArchiveTabFollowsTheTreeNodeWhileItIsInFront)
{
    auto* list = get<qm::ui::KeyedList>("ListView1");
    showTab(FrmQuery::Archives);
    // No node has been clicked yet, so the list starts with the archives of the root.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->text(0), "G-1");
    EXPECT_EQ(qmtest::boxText(m_window.get(), "txtArcName"), "学院章程");
    EXPECT_FALSE(qmtest::boxText(m_window.get(), "txtDate").isEmpty());
    EXPECT_TRUE(get<QPushButton>("Lbl_Download")->isVisibleTo(m_window.get()));

    clickNode("ac1");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->text(0), "C-1");
    EXPECT_EQ(list->subItem(1, 1), "班级日志");
    // The first entry is selected without a click, and its detail follows.
    EXPECT_EQ(qmtest::boxText(m_window.get(), "txtArcNo"), "C-1");
    // Entries without a document offer no download. isVisibleTo asks whether the link would show
    // within the window, whatever the state of the window itself.
    EXPECT_FALSE(get<QPushButton>("Lbl_Download")->isVisibleTo(m_window.get()));
    qmtest::clickEntry(*list, 1);
    EXPECT_EQ(qmtest::boxText(m_window.get(), "txtKeyword"), "日志");
    EXPECT_EQ(qmtest::boxText(m_window.get(), "txtContent"), "内容");

    // A node without archives empties the detail.
    clickNode("ac2");
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(qmtest::boxText(m_window.get(), "txtArcNo"), "");
    // On another tab a tree click waits until the tab comes back.
    showTab(FrmQuery::Students);
    clickNode("a0");
    // The list still has the zero entries of ac2. The click on a0 takes effect only when the tab
    // is shown again.
    EXPECT_EQ(list->count(), 0);
    showTab(FrmQuery::Archives);
    EXPECT_EQ(list->count(), 1);
    // A query that finds nobody leaves the node's archives listed.
    query("无此人");
    EXPECT_EQ(list->count(), 1);
}

// Three downloads of the same root document: cancelled, saved under the proposed name, and refused
// because the document has become empty in the database.
TEST_P(QueryWindowTest, TheDownloadWritesTheDocumentEvenUnderTheProposedName)
{
    showTab(FrmQuery::Archives);
    // Answers the file dialogs from a script and records each request. An answer has to be set
    // before the click that opens the dialog.
    qmtest::ScriptedFileDialogs dialogs;
    // Cancelled: nothing written, nothing said.
    dialogs.cancelNext();
    QTest::mouseClick(get<QPushButton>("Lbl_Download"), Qt::LeftButton);
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests().at(0).mode, qm::ui::FileDialogMode::Save);
    EXPECT_EQ(dialogs.requests().at(0).fileName, "章程.doc");
    EXPECT_EQ(dialogs.requests().at(0).filter, "所有文件(*.*)|*.*");
    EXPECT_TRUE(messages().texts().isEmpty());
    // Keeping the proposed name is a choice, not a cancel. The link is a button the
    // keyboard reaches: Tab stops at it and Space presses it.
    const QString target = m_dir.filePath("章程.doc");
    dialogs.chooseNext(target);
    auto* link = get<QPushButton>("Lbl_Download");
    EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // All nine bytes have to arrive, including those after the NUL.
    EXPECT_EQ(file.readAll(), QByteArray("doc\0bytes", 9));
    EXPECT_EQ(messages().texts(), QStringList{"下载成功！"});
    EXPECT_EQ(messages().shown().last().icon, qm::ui::Icon::Information);

    // A document emptied by another user meanwhile: no false success, and no link.
    messages().clear();
    // Changes the row behind the window's back. The link is still there from the earlier reading,
    // so the click has to find out for itself that the document is gone.
    qmtest::execute(settings(), "UPDATE Archives SET Doc = ? WHERE ID = 'r1'", {QByteArray("")});
    dialogs.chooseNext(m_dir.filePath("空.doc"));
    QTest::mouseClick(get<QPushButton>("Lbl_Download"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))});
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("空.doc")));
    EXPECT_FALSE(get<QPushButton>("Lbl_Download")->isVisibleTo(m_window.get())) << "0 bytes is no document";
}

TEST_P(QueryWindowTest, BothExportsWriteWhatTheWindowShows)
{
    qmtest::ScriptedFileDialogs dialogs;
    // Before any query both exports refuse with a message of their own, and no file dialog is
    // opened.
    press("cmdStuExport");
    press("cmdScoreExport");
    EXPECT_EQ(messages().texts(), (QStringList{"没有可导出的数据", "没有学生数据"}));
    EXPECT_TRUE(dialogs.requests().isEmpty());
    messages().clear();

    clickNode("ad1");
    query("");
    // A name without extension gets .xlsx.
    dialogs.chooseNext(m_dir.filePath("学生"));
    press("cmdStuExport");
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests().at(0).filter, kWorkbookFilter);
    EXPECT_EQ(dialogs.requests().at(0).defaultExt, "xlsx");
    EXPECT_EQ(dialogs.requests().at(0).fileName, "");
    EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
    QString error;
    auto book = qmtest::readWorkbook(m_dir.filePath("学生.xlsx"), &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_EQ(book->sheets, QStringList{"Sheet1"});
    EXPECT_EQ(book->columns, 18);
    EXPECT_EQ(book->at("A1").value.toString(), "学号");
    EXPECT_EQ(book->at("R1").value.toString(), "所在班级");
    EXPECT_EQ(book->at("Q1").value.toString(), "所在院系");
    EXPECT_TRUE(book->at("R1").bold);
    QStringList numbers;
    // Row 1 holds the captions, so the students start at row 2. With five found, the last one is
    // in row 6.
    for (int r = 2; r <= book->rows; ++r)
        numbers << book->at(QStringLiteral("A%1").arg(r)).value.toString();
    EXPECT_EQ(numbers, column("dg_Student", 0));
    EXPECT_EQ(book->at("A2").type, "s"); // "10" stays text
    // Row 4 is the third student, A01. The postcode stays text, while the birthday in D4 is a real
    // date; the types are openpyxl's codes s for text, d for a date and n for a number.
    EXPECT_EQ(book->at("M4").value.toString(), "610021");
    EXPECT_EQ(book->at("M4").type, "s");
    EXPECT_EQ(book->at("D4").type, "d");
    // R6 is the last cell, eighteenth column and fifth student, so the border has to reach the far
    // corner of the table.
    EXPECT_TRUE(book->at("R6").bordered);

    // Option1: the current student's evaluations, newest first.
    messages().clear();
    dialogs.chooseNext(m_dir.filePath("测评.xlsx"));
    // The query left student 10 as the current one, whose four evaluations fill rows 2 to 5. No
    // tab is changed in this test, so the export has to work with the evaluation tab in the
    // background.
    press("cmdScoreExport");
    EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
    book = qmtest::readWorkbook(m_dir.filePath("测评.xlsx"), &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_EQ(book->columns, 13);
    EXPECT_EQ(book->at("A1").value.toString(), "学号");
    EXPECT_EQ(book->at("M1").value.toString(), "备注");
    EXPECT_EQ(book->at("C2").value.toString(), "2023～2024(二)");
    EXPECT_EQ(book->at("C5").value.toString(), "2022～2023(二)");
    EXPECT_EQ(book->at("E2").type, "n");
    EXPECT_EQ(book->at("E2").value.toDouble(), 90.5);

    // Option2 for a term without evaluations: the header row alone, bordered.
    QTest::mouseClick(get<QRadioButton>("Option2"), Qt::LeftButton);
    get<qm::ui::DropDown>("CboYear1")->setSelectedText("2000");
    dialogs.chooseNext(m_dir.filePath("空.xlsx"));
    press("cmdScoreExport");
    book = qmtest::readWorkbook(m_dir.filePath("空.xlsx"), &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_EQ(book->rows, 1);
    EXPECT_TRUE(book->at("M1").bordered);

    // A cancelled dialog writes nothing and says nothing.
    messages().clear();
    dialogs.cancelNext();
    press("cmdStuExport");
    EXPECT_TRUE(messages().texts().isEmpty());
}

// More students than a page: the grid reads further rows as it scrolls, the count
// and the export take every student found, a caption's click orders the grid by
// its column (a second click the other way) with the current student kept, and a
// new query comes by number again.
TEST_P(QueryWindowTest, AClassLargerThanAPageIsReadAsTheGridScrolls)
{
    // Together with 赵六, who is already in c2, the query finds 601 students. Row 0 is B01, row 1 is
    // M0000 and row 600 is M0599.
    constexpr int kMore = 600;
    QStringList marks;
    QVariantList values;
    // One INSERT takes all rows, with three values each, 1800 in total. They are bound by
    // position, so each round has to append them in the order of its placeholders. SQLite limits
    // the bound values of a statement, which matters if kMore grows. The padded numbers sort as
    // text in the order of i; odd rows are named 阿, even ones 周.
    for (int i = 0; i < kMore; ++i) {
        marks << QStringLiteral("(?, 'c2', ?, ?)");
        values << QStringLiteral("m%1").arg(i) << QStringLiteral("M%1").arg(i, 4, 10, QChar('0'))
               << (i % 2 ? QStringLiteral("阿%1").arg(i) : QStringLiteral("周%1").arg(i));
    }
    qmtest::execute(settings(),
                    QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ") +
                        marks.join(QStringLiteral(", ")),
                    values);
    auto* grid = get<qm::ui::RecordGrid>("dg_Student");
    // A small fixed size leaves room for only part of the 601 rows, so scrolling has something to
    // do.
    grid->resize(600, 300);
    clickNode("ac2");
    clearConditions();
    // The first screen shows before the count, which follows once the events waiting have run.
    get<QPushButton>("cmdQuery")->click();
    const int firstScreen = rows("dg_Student");
    EXPECT_LT(firstScreen, kMore + 1);
    EXPECT_GT(firstScreen, 0);
    // Read directly, because label() would run the waiting events and so bring the count in.
    EXPECT_EQ(get<QLabel>("Lab_StuCount")->text(), "");
    EXPECT_EQ(label("Lab_StuCount"), QString::number(kMore + 1));
    // With the count the grid holds a row for every student found.
    EXPECT_EQ(rows("dg_Student"), kMore + 1);
    // Asked before it came, the count is read at once.
    get<QPushButton>("cmdQuery")->click();
    // Asking for the count reads it without any events being run, and the label is filled in the
    // same step.
    EXPECT_EQ(w().foundCount(), kMore + 1);
    EXPECT_EQ(get<QLabel>("Lab_StuCount")->text(), QString::number(kMore + 1));
    // The thumb dragged to the end reads nothing until it is let go, then the last page.
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum());
    // Painting makes the grid ask for the rows in view. While the thumb is held down this must not
    // read a page, so only the first is held and the last row is still blank.
    grid->viewport()->grab();
    EXPECT_EQ(w().pages().heldPageCount(), 1);
    const QString lastNo = QStringLiteral("M%1").arg(kMore - 1, 4, 10, QChar('0'));
    EXPECT_EQ(grid->model()->index(kMore, 0).data().toString(), "");
    bar->setSliderDown(false);
    grid->viewport()->grab();
    EXPECT_EQ(grid->model()->index(kMore, 0).data().toString(), lastNo);
    EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 2), kMore);
    // The first and the last page; the jump must not read what lies between.
    EXPECT_EQ(w().pages().heldPageCount(), 2);
    bar->setValue(0);
    // Ctrl+End goes to the last student found at once, Ctrl+Home back to the first.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), kMore);
    // The record behind rsQuery follows the current row of the grid, so both have to name the same
    // student after each jump.
    EXPECT_EQ(w().rsQuery().text("StuNo"), QStringLiteral("M%1").arg(kMore - 1, 4, 10, QChar('0')));
    EXPECT_EQ(grid->model()->index(kMore, 0).data().toString(), w().rsQuery().text("StuNo"));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(w().rsQuery().text("StuNo"), "B01");
    // Scrolls until all rows are there. The guard ends the loop after 20 rounds, so a grid that
    // stops growing fails the check below instead of hanging. If the rows are already complete,
    // the body does not run.
    for (int guard = 0; rows("dg_Student") < kMore + 1 && guard < 20; ++guard) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(rows("dg_Student"), kMore + 1);
    QStringList byNumber = column("dg_Student", 0);
    EXPECT_EQ(byNumber.first(), "B01");
    EXPECT_EQ(byNumber.at(1), "M0000");
    EXPECT_EQ(byNumber.last(), QStringLiteral("M%1").arg(kMore - 1, 4, 10, QChar('0')));

    // Orders by name: the 阿 (ā) before the 周 (zhōu) and 赵六 (zhào) before them.
    grid->selectRow(2); // M0001 阿1
    // Clicks the middle of a caption. The viewport position takes sideways scrolling into account,
    // so the click lands on the right column even then.
    const auto clickCaption = [&](int section) {
        QHeaderView* header = grid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    clickCaption(1);
    // The student is kept, not the row: M0001 was in row 2 by number and moves to row 0 by name.
    EXPECT_EQ(w().rsQuery().text("StuNo"), "M0001");
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "阿1");
    clickCaption(1);
    EXPECT_EQ(w().rsQuery().text("StuNo"), "M0001");
    EXPECT_EQ(grid->model()->index(grid->currentIndex().row(), 0).data().toString(), "M0001");
    // The digits after the name compare as text, so 周98 ranks above 周598, and no even number below
    // 600 ranks above it.
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "周98");
    // In that order too the ends are one key away: 阿1 comes last going down.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w().rsQuery().text("StuName"), "周98");
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), kMore);
    EXPECT_EQ(w().rsQuery().text("StuNo"), "M0001");

    // The export takes every student found, in the grid's order.
    qmtest::ScriptedFileDialogs dialogs;
    dialogs.chooseNext(m_dir.filePath("全部.xlsx"));
    messages().clear();
    press("cmdStuExport");
    EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
    QString error;
    const auto book = qmtest::readWorkbook(m_dir.filePath("全部.xlsx"), &error);
    ASSERT_TRUE(book) << error.toStdString();
    // One row of captions and 601 students.
    EXPECT_EQ(book->rows, kMore + 2);
    EXPECT_EQ(book->at("B2").value.toString(), "周98");

    press("cmdQuery");
    // A section of -1 means that no column carries the sort arrow.
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), -1);
    // Two rows are enough to tell the orders apart, and the first screen of a new query already
    // has them.
    EXPECT_EQ(column("dg_Student", 0).mid(0, 2), byNumber.mid(0, 2));
}

// An empty result only gives a message. Otherwise a preview opens, and its PDF has to hold one
// page per student in the order of the grid.
TEST_P(QueryWindowTest, EveryStudentFoundGetsARegistrationFormOfTheirOwn)
{
    clickNode("ad2");
    clearConditions();
    press("cmdQuery");
    messages().clear();
    press("cmdPrint");
    EXPECT_EQ(messages().texts(), QStringList{"没有学生记录"});

    clickNode("ac1");
    press("cmdQuery");
    ASSERT_EQ(column("dg_Student", 0), (QStringList{"10", "9", "A01"}));
    const QString path = m_dir.filePath("软件1班.pdf");
    qmtest::ScriptedFileDialogs files;
    files.chooseNext(path);
    messages().clear();
    // The preview is modal, so the second function works on it while it is open. The ASSERT in
    // there leaves only that function; the message check below still runs.
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdPrint"); },
                                   [&](QDialog& preview) {
                                       auto* exportPdf = preview.findChild<QAction*>("actExportPdf");
                                       ASSERT_NE(exportPdf, nullptr);
                                       exportPdf->trigger();
                                   }));
    EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
    if (!QFileInfo::exists("/usr/bin/pdftotext"))
        return; // poppler-utils reads the pages back where it is installed
    QProcess text;
    text.start("/usr/bin/pdftotext", {"-layout", path, "-"});
    text.waitForFinished(60000);
    // pdftotext ends each page with a form feed. Splitting there gives one piece per page, and
    // skipping empty parts drops the rest after the last one.
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pages.at(i).contains(QStringList{"李四", "张三", "王五"}.at(i))) << i;
}

TEST_P(QueryWindowTest, TheFrameOpensItOnceAtItsTopLeft)
{
    // This test uses the window the frame creates, so the fixture's own is released. From here on
    // get() and press() must not be used.
    m_window.reset();
    qm::session::CurUserNo = QStringLiteral("Admin");
    FrmMain frame;
    qm::app::registerCommands(frame);
    frame.show();
    QAction* command = frame.findChild<QAction*>("mnu3");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isEnabled());
    command->trigger();
    command->trigger(); // brought forward, not built twice
    QMdiSubWindow* sub = frame.childWindow("mnu3");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->windowTitle(), "综合查询");
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
    EXPECT_EQ(frame.findChildren<FrmQuery*>().size(), 1);
    // 关闭 releases it.
    QTest::mouseClick(sub->widget()->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    // Closing deletes the window through a deferred delete, which processEvents() alone would not
    // carry out here because no event loop is running. Sending these events explicitly does it,
    // and sub must not be used afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.childWindow("mnu3"), nullptr);
}

// Each test runs once on each of the two databases with the same expectations, so sorting,
// including that of Chinese names, has to agree between them.
INSTANTIATE_TEST_SUITE_P(Backends, QueryWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
