// The student window: opening, choosing classes and students, the card, the
// notices of its buttons and the delete of a student with every dependent row.

#include "controls/DateText.h"
#include "controls/PhotoBox.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "students/StudentFixture.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// The order here is the order of card(), so the expected lists in the tests follow it position by
// position: number first, name second, memo last. Moving or inserting a label shifts each of those
// lists.
const char* const kCardLabels[] = {"Lbl_StuNo",           "Lbl_StuName",      "Lbl_Sex",         "Lbl_Birth",
                                   "Lbl_Political_Party", "Lbl_Family_Place", "Lbl_Nationality", "Lbl_Id_Card",
                                   "Lbl_DormRoom",        "Lbl_DormPhone",    "Lbl_Mobile",      "Lbl_Address",
                                   "Lbl_PostCard",        "Lbl_Family_Phone", "Lbl_Duty",        "Lbl_Memo"};

// Both delete tests count one student's rows in each of these tables. A table that gains rows per
// student has to be added here, or a delete that forgets it would go unnoticed.
const char* const kStudentTables[] = {"Family", "Prize", "Punish", "Grade", "Score", "students"};

class FrmStudentTest : public qmtest::StudentFixture
{
protected:
    // Reads the labels from the window at the moment of the call, so it must be called again after
    // each choice.
    QStringList card()
    {
        QStringList out;
        for (const char* l : kCardLabels)
            out << label(l);
        return out;
    }

    bool cardEmpty()
    {
        // The expected list takes its length from the label table, so it is sixteen empty strings
        // now and grows with the table. The picture box counts as part of the card, hence the
        // second condition.
        return card() == QStringList(std::size(kCardLabels), QString()) &&
               !child<qm::ui::PhotoBox>(&window(), "Image1")->hasPicture();
    }
};

TEST_P(FrmStudentTest, OpensOnTheRootWithEmptyViews)
{
    FrmStudent& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("学生信息管理"));
    // Tree keys are "a" followed by the id of the node's row: class c1 is "ac1" and department d2
    // is "ad2". The root is "a0".
    EXPECT_EQ(tree()->selectedKey(), "a0");
    EXPECT_TRUE(tree()->isNodeExpanded("a0"));
    EXPECT_EQ(tree()->nodeText("a0"), "Fernhollow");
    EXPECT_EQ(tree()->childKeys("a0"), (QStringList{"ad1", "ad2"}));
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(list()->accessibleName(), QStringLiteral("学生列表"));
    EXPECT_TRUE(cardEmpty());
    EXPECT_EQ(child<QTabWidget>(&w, "SSTab1")->currentIndex(), 0);
    EXPECT_EQ(child<QTabWidget>(&w, "SSTab1")->tabText(1), QStringLiteral("家庭成员"));
    EXPECT_FALSE(child<QWidget>(&w, "Pic_Menu")->isVisible());
    QStringList captions;
    // Captions are read through the model up to its own column count, so a missing, extra or moved
    // column makes the list comparison fail as well as a wrong text.
    for (int c = 0; c < grid()->model()->columnCount(); ++c)
        captions << grid()->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"姓名", "性别", "与本人关系", "工作单位", "联系电话", "备注"}));
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    // The family set is open even with no student chosen; the grid then has headers and no rows.
    EXPECT_TRUE(w.rsFamily().isOpen());
    EXPECT_EQ(child<QLabel>(&w, "Label1")->buddy(), child<QLabel>(&w, "Lbl_StuNo"));
    EXPECT_TRUE(messages().texts().isEmpty());
}

// Each node lists the students filed under it, by number as text (10 before 9),
// with the first one current, highlighted and on the card.
TEST_P(FrmStudentTest, ChoosingAClassListsItsStudents)
{
    // The cases share one window, so their order matters: the two empty nodes come after nodes
    // with students. An empty card at "ad2" thus shows that D01's data was cleared, not just that
    // nothing was ever loaded.
    const struct
    {
        const char* key;
        QStringList entries;
        QString cardNo;
    } cases[] = {
        {"ac1", {"10/李四", "9/张三", "A01/王五"}, "10"},
        {"ac2", {"B01/赵六"}, "B01"},
        {"ad1", {"D01/系里的"}, "D01"}, // the department's own students only
        {"ad2", {}, ""},
        {"a0", {}, ""},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        clickNode(c.key);
        EXPECT_EQ(entries(), c.entries);
        EXPECT_EQ(label("Lbl_StuNo"), c.cardNo);
        // With entries, the first one is chosen without a click; without any, the card and the
        // grid left by the previous case must be wiped.
        if (!c.entries.isEmpty()) {
            EXPECT_EQ(list()->currentIndex(), 0);
            EXPECT_TRUE(list()->isHighlighted(0));
        } else {
            EXPECT_TRUE(cardEmpty());
            EXPECT_EQ(grid()->model()->rowCount(), 0);
        }
    }
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(FrmStudentTest, ChoosingAStudentFillsTheCardAndTheFamilyPage)
{
    open();
    clickNode("ac1");
    // A family row is its six cells joined with "|", so the three unfilled columns at the end of
    // this one leave three bars after 母亲.
    EXPECT_EQ(familyRows(), (QStringList{"李母|女|母亲|||"}));
    clickEntry(2);
    // The birth date goes through shortDateText instead of being spelled out, so the expectation
    // does not depend on one date format. The other fifteen values are the stored texts.
    EXPECT_EQ(card(), (QStringList{"A01", "王五", "男", qm::ui::shortDateText(QStringLiteral("2005-08-29")), "共青团员",
                                   "四川省成都市", "汉族", "510104", "3栋602", "027-1", "180", "锦江区31号", "610021",
                                   "028-2", "班长", "第一行 第二行"}));
    // A value too long for its label reads whole in the label's tooltip.
    EXPECT_EQ(child<QLabel>(&window(), "Lbl_Address")->toolTip(), "锦江区31号");
    // Student A01 has no family, while the grid held a row of student 10 before the click. Zero
    // rows means the page was reloaded for the new choice.
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    clickEntry(1);
    // Nulls show as empty labels.
    EXPECT_EQ(card(), (QStringList{"9", "张三", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}));

    // A keyboard move chooses as a click does: the card and the family page follow
    // the highlighted entry, and the list follows the highlighted node.
    list()->setFocus();
    // Entry 1 is current here, so one step up lands on entry 0, student 10. The key goes to the
    // viewport of the list that was just given the focus.
    QTest::keyClick(list()->viewport(), Qt::Key_Up);
    EXPECT_EQ(list()->currentIndex(), 0);
    EXPECT_EQ(label("Lbl_StuNo"), "10");
    EXPECT_EQ(familyRows(), (QStringList{"李母|女|母亲|||"}));
    tree()->setFocus();
    // The node below "ac1" is "ac2", so a single Down changes the class, and with it the list, the
    // card and the family page.
    QTest::keyClick(tree()->viewport(), Qt::Key_Down);
    EXPECT_EQ(tree()->selectedKey(), "ac2");
    EXPECT_EQ(entries(), (QStringList{"B01/赵六"}));
    EXPECT_EQ(label("Lbl_StuNo"), "B01");
    EXPECT_EQ(familyRows(), (QStringList{"赵父|男|父亲|||"}));
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(FrmStudentTest, ButtonsRefuseWithoutASuitableChoice)
{
    // Two kinds of refusal are told apart: "ad2" has nothing in its list, while "ac1" has students
    // but none highlighted. "ad1" has classes of its own, so a new student has to go into one of
    // those instead.
    const struct
    {
        const char* what;
        const char* node;
        bool unhighlight; // Ctrl+click the current entry first
        const char* button;
        QString notice;
    } cases[] = {
        {"add on the root", "a0", false, "cmdAdd", "请选择所属班级"},
        {"add on a department with classes", "ad1", false, "cmdAdd", "请选择所属班级"},
        {"edit without students", "ad2", false, "cmdEdit", "没有可修改的记录"},
        {"delete without students", "ad2", false, "cmdDel", "没有可删除的记录"},
        {"family add without students", "ad2", false, "cmdFamAdd", "没有学生信息"},
        {"edit an unselected entry", "ac1", true, "cmdEdit", "请选择要修改的学生"},
        {"delete an unselected entry", "ac1", true, "cmdDel", "请选择要删除的学生"},
        {"family add for an unselected entry", "ac1", true, "cmdFamAdd", "请先选择学生"},
        {"family edit without members", "ad2", false, "cmdFamEdit", "没有可修改的记录"},
        {"family delete without members", "ad2", false, "cmdFamDel", "没有可删除的记录"},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clickNode(c.node);
        // Choosing a class highlights its first entry, so an unselected list can only be reached
        // by toggling that entry off. It stays the current entry, which is why the buttons must
        // look at the highlight.
        if (c.unhighlight)
            clickEntry(list()->currentIndex(), Qt::ControlModifier);
        // Cleared after the clicks, so the single message counted below can only come from the
        // button.
        messages().clear();
        press(c.button);
        // A fatal check, because last() and first() below need a message to read.
        ASSERT_EQ(messages().shown().size(), 1);
        EXPECT_EQ(messages().last(), c.notice);
        EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Warning);
    }
    // The five students the fixture starts with are all still there, so no refused button wrote or
    // deleted anything.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT COUNT(*) FROM students").toLongLong(), 5);
}

TEST_P(FrmStudentTest, AddOnADepartmentWithoutClassesOpensTheEditor)
{
    open();
    clickNode("ad2");
    QString title;
    // driveModal runs the first callable, which blocks in the modal dialog, and hands that dialog
    // to the second. The title is copied out because the dialog cannot be relied on once the call
    // is over.
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); }, [&](QDialog& d) { title = d.windowTitle(); }));
    EXPECT_EQ(title, QStringLiteral("编辑学生信息"));
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(FrmStudentTest, DeleteAsksByNameAndRemovesEveryRowOfTheStudent)
{
    // A second student in class c2 lets the test delete twice: the first delete leaves one entry
    // to move to, the second leaves the list empty.
    addStudent("sz", "c2", "B02", QStringLiteral("张三"));
    open();
    clickNode("ac2");
    ASSERT_EQ(entries(), (QStringList{"B01/赵六", "B02/张三"}));
    clickEntry(1);

    // The answer must be queued before the press, since the question is asked and answered inside
    // it.
    messages().answerNext(qm::ui::Answer::No);
    press("cmdDel");
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().last(), QStringLiteral("确实要删除学生 张三 的信息吗？"));
    EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Question);
    EXPECT_EQ(count("students", "sz"), 1);
    EXPECT_EQ(entries().size(), 2);

    // Deleting the last entry makes the new last one current, highlighted and shown.
    messages().answerNext(qm::ui::Answer::Yes);
    // After No the same entry is still chosen, so the button is pressed again without another
    // click.
    press("cmdDel");
    EXPECT_EQ(count("students", "sz"), 0);
    EXPECT_EQ(entries(), (QStringList{"B01/赵六"}));
    EXPECT_TRUE(list()->isHighlighted(0));
    EXPECT_EQ(label("Lbl_StuNo"), "B01");
    EXPECT_EQ(familyRows(), (QStringList{"赵父|男|父亲|||"}));

    // The only student: everything of it goes, the other students' rows stay.
    messages().clear();
    messages().answerNext(qm::ui::Answer::Yes);
    press("cmdDel");
    EXPECT_EQ(messages().texts(), (QStringList{"确实要删除学生 赵六 的信息吗？"}));
    // Student s10 has one row in each table too. Its counts catch a delete whose condition is too
    // wide, while those of sB catch a forgotten table.
    for (const char* table : kStudentTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table, "sB"), 0);
        EXPECT_EQ(count(table, "s10"), 1);
    }
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(cardEmpty());
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    // A transaction left open here would swallow later writes on the session's connection, so the
    // delete has to end the one it uses.
    EXPECT_FALSE(qm::session::Conn().inTransaction());
}

TEST_P(FrmStudentTest, AFailingDeleteLeavesEveryRowInPlace)
{
    // Making Score refuse its delete forces a failure inside the whole operation. SQLite raises
    // the error in the trigger body itself; PostgreSQL needs a trigger function, created before
    // the trigger that names it.
    if (GetParam() == Db::SQLite) {
        qmtest::execute(settings(), "CREATE TRIGGER no_score_delete BEFORE DELETE ON Score "
                                    "BEGIN SELECT RAISE(ABORT, 'score rows are kept'); END");
    } else {
        qmtest::execute(settings(), "CREATE FUNCTION keep_scores() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN RAISE EXCEPTION 'score rows are kept'; END $$");
        qmtest::execute(settings(), "CREATE TRIGGER no_score_delete BEFORE DELETE ON Score "
                                    "FOR EACH ROW EXECUTE FUNCTION keep_scores()");
    }
    open();
    clickNode("ac2");
    messages().answerNext(qm::ui::Answer::Yes);
    press("cmdDel");
    // The question comes first and the error second, so last() below is the error.
    ASSERT_EQ(messages().shown().size(), 2);
    // The trigger's refusal is a statement failure or a constraint, depending on the backend.
    EXPECT_TRUE(messages().last() == qm::standardMessage(int(qm::ErrorCode::StatementFailed)) ||
                messages().last() == qm::standardMessage(int(qm::ErrorCode::ConstraintViolation)))
        << messages().last().toStdString();
    // Student sB starts with one row in each table, so a count of 0 would mean that part of the
    // delete survived the failure.
    for (const char* table : kStudentTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table, "sB"), 1);
    }
    // Checked after a failure as well: PostgreSQL refuses further statements in a failed
    // transaction until it is rolled back.
    EXPECT_FALSE(qm::session::Conn().inTransaction());
    EXPECT_EQ(entries(), (QStringList{"B01/赵六"}));
    EXPECT_EQ(label("Lbl_StuNo"), "B01");
}

TEST_P(FrmStudentTest, ClosingReleasesTheFamilySet)
{
    FrmStudent& w = open();
    clickNode("ac1");
    // A QPointer turns null when its object is destroyed, so the check at the end proves the set
    // is gone and not merely closed.
    QPointer<qm::Recordset> family = &w.rsFamily();
    ASSERT_TRUE(family->isOpen());
    // Keyboard shortcuts work only in the active window, so the test waits for activation before
    // sending Escape.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Escape); // presses 关闭
    EXPECT_FALSE(w.isVisible());
    // Escape only has to hide the window; the pointer is looked at after the fixture has closed it
    // for good.
    close();
    EXPECT_TRUE(family.isNull());
}

TEST_P(FrmStudentTest, TheShownStudentsRegistrationFormPreviewsAndExports)
{
    open();
    clickNode("ad2");
    messages().clear();
    press("cmdPrint");
    EXPECT_EQ(messages().texts(), QStringList{"没有学生信息"});

    clickNode("ac1");
    clickEntry(2);
    QTemporaryDir dir;
    const QString path = dir.filePath("王五 登记表.pdf");
    qmtest::ScriptedFileDialogs files;
    // Queued before the press, because the export asks for its file while the preview is still
    // running inside driveModal.
    files.chooseNext(path);
    messages().clear();
    QString title;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdPrint"); },
                                   [&](QDialog& preview) {
                                       title = preview.windowTitle();
                                       auto* exportPdf = preview.findChild<QAction*>("actExportPdf");
                                       // A fatal check inside a lambda leaves just the lambda, so
                                       // the checks after driveModal still run if the action is
                                       // missing.
                                       ASSERT_NE(exportPdf, nullptr);
                                       exportPdf->trigger();
                                   }));
    EXPECT_EQ(title, "学生登记表");
    ASSERT_EQ(files.requests().size(), 1);
    EXPECT_EQ(files.requests().first().mode, qm::ui::FileDialogMode::Save);
    EXPECT_EQ(files.requests().first().defaultExt, "pdf");
    // QFileInfo gives size 0 for a missing file, so this one comparison covers both that the file
    // was written and that it has real content.
    EXPECT_GT(QFileInfo(path).size(), 1000);
    EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
}

// Each test above runs once per backend, and dbName supplies the suffix that tells the two runs
// apart.
INSTANTIATE_TEST_SUITE_P(Backends, FrmStudentTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
