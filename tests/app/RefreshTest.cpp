// F5 in a browser reads its lists again from the database while another user
// changes them underneath (a second connection): what was chosen stays chosen
// where it still exists, and what is gone gives way without a message.
#include "app/FrmMain.h"
#include "app/Startup.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/RecordGrid.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// Opens browser windows in a real main frame, chooses something, changes the tables with SQL
// behind the window's back and presses F5, then compares the choice before and after. The frame
// lives for a whole test, so windows opened earlier stay open and the recorded messages add up,
// which lets one check at the end cover several windows. SetUp needs the base's database and
// session first, and the frame has to be active before keys reach it.
class RefreshTest : public qmtest::CollegeSessionTest
{
protected:
    void fill(qmtest::College& college) override
    {
        college.insert("Users", {{"UserNo", "u1"}, {"UserName", "张老师"}, {"UserPwd", "x"}});
        college.insert("Users", {{"UserNo", "u2"}, {"UserName", "李老师"}, {"UserPwd", "x"}});
        // The digit of the id is also the day: p1 gets 2024-01-01 and p2 gets 2024-01-02. Both
        // belong to s9, whose prize grid therefore starts with two rows.
        for (const char* id : {"p1", "p2"})
            college.insert("Prize", {{"ID", id},
                                     {"StuID", "s9"},
                                     {"PDate", "2024-01-0" + QString(id[1])},
                                     {"PReason", QString("奖") + id}});
    }

    void SetUp() override
    {
        CollegeSessionTest::SetUp();
        // A skip or fatal failure in the base only leaves the base's own SetUp, so it has to be
        // checked here before a frame is built without a database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // User administration, mnu4_1, opens only for this user, and TheGridsKeepTheirCurrentRow
        // needs it.
        qm::session::CurUserNo = QStringLiteral("Admin");
        m_frame = std::make_unique<FrmMain>();
        // Gives the commands their real windows; a command without one is disabled and its action
        // would do nothing.
        qm::app::registerCommands(*m_frame);
        m_frame->resize(1280, 660);
        m_frame->show();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    }

    void TearDown() override
    {
        // The windows hold records from the database, so they go before the base takes its session
        // down. After a skipped setup the pointer is null and this does nothing.
        m_frame.reset();
        CollegeSessionTest::TearDown();
    }

    // Goes through the menu action as a user would. Returns null when the command opened no
    // window, so callers assert on the result.
    QWidget* open(const char* command)
    {
        m_frame->findChild<QAction*>(QString::fromLatin1(command))->trigger();
        QMdiSubWindow* sub = m_frame->childWindow(QString::fromLatin1(command));
        return sub ? sub->widget() : nullptr;
    }

    // F5 where the keyboard is: in the window's first list, tree or grid.
    static void pressF5(QWidget* window)
    {
        window->findChild<QAbstractItemView*>()->setFocus();
        // The key is sent to whatever holds the focus, so this makes sure that it is inside this
        // window and not in another child of the frame.
        ASSERT_TRUE(window->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    }

    // Runs the statement outside the windows, which learn of the change only when they read again.
    void change(const QString& sql) { qmtest::execute(settings(), sql); }

    std::unique_ptr<FrmMain> m_frame;
};

// The windows with the class tree and the student list: a student added by another
// user shows, the chosen one stays chosen; once that student is gone the node's
// step runs instead; a node that is gone gives the root.
TEST_P(RefreshTest, ThePaneWindowsKeepTheChosenNodeAndStudent)
{
    // The three windows use the same object names for tree and list, so one body serves them all.
    for (const char* command : {"mnu1_2", "mnu2_1", "mnu2_4"}) {
        SCOPED_TRACE(command);
        QWidget* window = open(command);
        ASSERT_NE(window, nullptr);
        auto* tree = child<qm::ui::KeyedTree>(window, "TreeView1");
        auto* list = child<qm::ui::KeyedList>(window, "ListView1");
        // Keys are a letter and the stored id: "ac1" is class c1 in the tree, "bs10" is student
        // s10 in the list.
        qmtest::clickNode(*tree, "ac1");
        qmtest::clickEntry(*list, list->indexOfKey("bs10"));
        change("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('s11', 'c1', '11', '钱七')");
        change("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c3', '软件3班', 'd1')");
        pressF5(window);
        EXPECT_TRUE(tree->hasNode("ac3"));
        EXPECT_EQ(tree->selectedKey(), "ac1");
        // indexOfKey gives a negative number for a key that is not in the list, so 0 or more means
        // that s11 arrived.
        EXPECT_GE(list->indexOfKey("bs11"), 0);
        EXPECT_EQ(list->key(list->currentIndex()), "bs10");

        // Now the chosen student goes while the chosen class stays.
        change("DELETE FROM students WHERE StuID = 's10'");
        pressF5(window);
        EXPECT_EQ(tree->selectedKey(), "ac1");
        EXPECT_LT(list->indexOfKey("bs10"), 0);
        // As a click on the node would have it.
        const QString afterF5 = list->key(list->currentIndex());
        // The click sets the standard to compare with. It replaces the current entry, so the state
        // after F5 had to be read first.
        qmtest::clickNode(*tree, "ac1");
        EXPECT_EQ(afterF5, list->key(list->currentIndex()));

        qmtest::clickNode(*tree, "ac3");
        change("DELETE FROM Classes WHERE ClassID = 'c3'");
        pressF5(window);
        EXPECT_FALSE(tree->hasNode("ac3"));
        // The choice falls back to the root a0, not to d1, the parent of the deleted class.
        EXPECT_EQ(tree->selectedKey(), "a0");
        EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join("|").toStdString();

        // As before, for the next window.
        change("DELETE FROM students WHERE StuID = 's11'");
        // The next round inserts s11 and c3 again and chooses s10, so all three have to be back as
        // they were; c3 was already deleted above.
        change("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('s10', 'c1', '10', '李四')");
    }
}

// A grid keeps its current row where the row is still stored: a record, a user.
TEST_P(RefreshTest, TheGridsKeepTheirCurrentRow)
{
    {
        QWidget* window = open("mnu2_1");
        ASSERT_NE(window, nullptr);
        qmtest::clickNode(*child<qm::ui::KeyedTree>(window, "TreeView1"), "ac1");
        auto* list = child<qm::ui::KeyedList>(window, "ListView1");
        qmtest::clickEntry(*list, list->indexOfKey("bs9"));
        auto* grid = child<qm::ui::RecordGrid>(window, "DataGrid1");
        // Fatal on a mismatch, because row 1 is selected next and has to exist.
        ASSERT_EQ(grid->model()->rowCount(), 2);
        grid->selectRow(1);
        // The id is read from the grid, so the test does not depend on how the two prizes are
        // sorted.
        const QString current = grid->recordset()->value("ID").toString();
        // The new prize has a later date than the others and may change the row numbers, so the
        // record has to be found again by its id.
        change("INSERT INTO Prize (ID, StuID, PDate, PReason) VALUES ('p0', 's9', '2025-01-01', '新奖')");
        pressF5(window);
        EXPECT_EQ(grid->model()->rowCount(), 3);
        EXPECT_EQ(grid->recordset()->value("ID").toString(), current);
        // The row marked in the view and the position in the recordset are separate and have to
        // agree after the reload.
        EXPECT_EQ(grid->selectionModel()->currentIndex().row(), grid->recordset()->currentRow());

        change("DELETE FROM Prize WHERE ID = '" + current + "'");
        pressF5(window);
        EXPECT_EQ(grid->model()->rowCount(), 2);
        // With the current record gone, the first row becomes current.
        EXPECT_EQ(grid->recordset()->currentRow(), 0);
    }
    {
        QWidget* window = open("mnu4_1");
        ASSERT_NE(window, nullptr);
        auto* grid = child<qm::ui::RecordGrid>(window, "DataGrid1");
        // Counted instead of written down, as the table may hold users besides those added in
        // fill.
        const int rows = grid->model()->rowCount();
        const int at = grid->recordset()->fieldIndex("UserNo");
        for (int r = 0; r < rows; ++r)
            if (grid->recordset()->valueAt(r, at).toString() == "u2")
                grid->selectRow(grid->recordsetModel()->modelRow(r));
        // Also catches the case that the loop found no u2 and selected nothing.
        ASSERT_EQ(grid->recordset()->value("UserNo").toString(), "u2");
        change("INSERT INTO Users (UserNo, UserName, UserPwd) VALUES ('a0', '王老师', 'x')");
        pressF5(window);
        EXPECT_EQ(grid->model()->rowCount(), rows + 1);
        EXPECT_EQ(grid->recordset()->value("UserNo").toString(), "u2");
    }
    {
        QWidget* window = open("mnu1_1");
        ASSERT_NE(window, nullptr);
        auto* tree = child<qm::ui::KeyedTree>(window, "TreeView1");
        qmtest::clickNode(*tree, "ac2");
        change("UPDATE Classes SET ClassName = '软件二班' WHERE ClassID = 'c2'");
        pressF5(window);
        EXPECT_EQ(tree->selectedKey(), "ac2");
        // The key comes from the id and survives the rename. The new text shows that the node was
        // read again and not merely kept.
        EXPECT_EQ(tree->nodeText("ac2"), "软件二班");
        EXPECT_TRUE(tree->isNodeExpanded("ad1"));
    }
    {
        // 班级档案管理: the chosen archive of the chosen class.
        for (const char* no : {"A1", "A2", "A3"})
            change(QString("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName) VALUES ('r%1', 'c1', '%1', '档案%1')")
                       .arg(no));
        QWidget* window = open("mnu2_5");
        ASSERT_NE(window, nullptr);
        auto* tree = child<qm::ui::KeyedTree>(window, "TreeView1");
        auto* list = child<qm::ui::KeyedList>(window, "ListView1");
        qmtest::clickNode(*tree, "ac1");
        // Here the letter b stands before an archive id: rA2 becomes "brA2".
        qmtest::clickEntry(*list, list->indexOfKey("brA2"));
        change("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName) VALUES ('rA0', 'c1', 'A0', '新档案')");
        pressF5(window);
        EXPECT_EQ(tree->selectedKey(), "ac1");
        // Three archives and the new one. A0 sorts ahead of the others by number, so the chosen
        // entry may move and is checked by key.
        EXPECT_EQ(list->count(), 4);
        EXPECT_EQ(list->key(list->currentIndex()), "brA2");
        change("DELETE FROM Archives WHERE ID = 'rA2'");
        pressF5(window);
        EXPECT_EQ(list->count(), 3);
        EXPECT_LT(list->indexOfKey("brA2"), 0);
    }
    {
        // 测评统计: the chosen term and student of the chosen class.
        const auto score = [&](const char* id, const char* stu, const char* y1, double total) {
            // The second year follows from the first, so "2023" is stored with 2024. The total
            // goes in without quotes because it is a number.
            change(QString("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, STotal) "
                           "VALUES ('%1', '%2', '%3', '%4', '一', %5)")
                       .arg(id, stu, y1, QString::number(QString(y1).toInt() + 1), QString::number(total)));
        };
        // Both students get a score in both terms, so each term lists the same two and a lost
        // choice of term would show only in the term box and the totals.
        score("e1", "s9", "2023", 80);
        score("e2", "s10", "2023", 90);
        score("e3", "s9", "2022", 70);
        score("e4", "s10", "2022", 60);
        QWidget* window = open("mnu2_6");
        ASSERT_NE(window, nullptr);
        auto* tree = child<qm::ui::KeyedTree>(window, "TreeView1");
        auto* term = child<QComboBox>(window, "CboTerm");
        auto* list = child<qm::ui::KeyedList>(window, "ListView1");
        qmtest::clickNode(*tree, "ac1");
        // An older term than the newest, which opens chosen.
        int older2022 = -1;
        // Starts at 1 because entry 0 is the newest term, which the window chooses by itself;
        // keeping that one would prove nothing.
        for (int i = 1; i < term->count(); ++i)
            if (term->itemText(i).startsWith("2022"))
                older2022 = i;
        // Fails as well when no such term was found, as the index is then still -1.
        ASSERT_GT(older2022, 0);
        term->setCurrentIndex(older2022);
        // Remembered as text, because the position may differ once the box is filled again.
        const QString older = term->currentText();
        qmtest::clickEntry(*list, list->indexOfKey("bs9"));
        // e3 is the 2022 score of s9, so the chosen row itself changes from 70 to 75. The list can
        // show 75.0 afterwards only if it was read again.
        change("UPDATE Score SET STotal = 75 WHERE ID = 'e3'");
        pressF5(window);
        EXPECT_EQ(tree->selectedKey(), "ac1");
        EXPECT_EQ(term->currentText(), older);
        EXPECT_EQ(list->key(list->currentIndex()), "bs9");
        EXPECT_EQ(list->subItem(list->currentIndex(), 2), "75.0"); // the stats show one decimal
    }
    // Nothing clears the messages in between, so this covers every window opened in this test.
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join("|").toStdString();
}

// Runs each test on both backends, where the order of rows without an explicit sort may differ.
INSTANTIATE_TEST_SUITE_P(Backends, RefreshTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
