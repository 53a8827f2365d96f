// The family page: 编辑家庭成员信息 adding and changing rows of rsFamily, and the
// delete with the row that becomes current afterwards.

#include "controls/DropDown.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "students/StudentFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using qmtest::boxText;
using qmtest::child;
using qmtest::Db;
using qmtest::setBox;

namespace {

// Compared word for word with the recorded messages.
const QString kBlanksAroundName = QStringLiteral("姓名前后有空格，是否按原样保存？");

// The lists of opened texts below follow this order. The sex is missing because it is a drop-down,
// checked by its index instead.
const char* const kBoxes[] = {"txtName", "txtRelation", "txtPhone", "txtWorkingOrg", "txtMemo"};

class FamilyTest : public qmtest::StudentFixture
{
protected:
    void SetUp() override
    {
        // The fixture opens the way to the database; if it skipped or failed, the inserts below
        // are left out.
        StudentFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Phone and WorkingOrg start as empty text but Memo as NULL, so the tests can tell an
        // untouched row (<null>) from one an editor has saved (empty).
        const QString sql = "INSERT INTO Family (ID, StuID, Name, Sex, Relationship, Phone, WorkingOrg, Memo) "
                            "VALUES (?, 'sA', ?, ?, ?, '', '', NULL)";
        // The IDs m1 to m3 put stored() in the same order as the grid's rows. 未知 is a sex that the
        // drop-down does not offer.
        for (const auto& [id, name, sex, rel] :
             {std::tuple{"m1", "王父", "男", "父亲"}, std::tuple{"m2", "王母", "女", "母亲"},
              std::tuple{"m3", "王姐", "未知", "姐姐"}})
            qmtest::execute(settings(), sql,
                            {id, QString::fromUtf8(name), QString::fromUtf8(sex), QString::fromUtf8(rel)});
    }

    // Rows of Family for a student, in ID order, as "Name|Sex|Relationship|Phone|WorkingOrg|Memo".
    QStringList stored(const char* stuId)
    {
        return qmtest::joinedRows(settings(),
                                  "SELECT Name, Sex, Relationship, Phone, WorkingOrg, Memo FROM Family "
                                  "WHERE StuID = ? ORDER BY ID",
                                  {QString::fromLatin1(stuId)});
    }

    // Counts from 0. The edit and delete buttons act on the row selected here.
    void selectRow(int row) { grid()->selectRow(row); }
};

TEST_P(FamilyTest, AddingAppendsARowOfTheSelectedStudent)
{
    open();
    clickNode("ac1");
    clickEntry(2);
    // The three members of SetUp show that the clicks above selected sA. Without them the row
    // numbers used later would mean nothing.
    ASSERT_EQ(familyRows().size(), 3);
    const QString tricky = QStringLiteral(" 王 'x' 100% \\ 😀 ");
    QStringList opened;
    // Neither a valid index nor the -1 of an unset drop-down, so a dialog that never opened cannot
    // pass for one.
    int sex = -2;
    QString notice;
    // The first function opens the dialog and the second works in it while it is open, so what is
    // needed later is copied into variables outside.
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdFamAdd"); },
                                   [&](QDialog& dialog) {
                                       QDialog* d = &dialog;
                                       // Read before any box is set, to see what a new member
                                       // starts with.
                                       for (const char* b : kBoxes)
                                           opened << boxText(d, b);
                                       sex = child<qm::ui::DropDown>(d, "CboSex")->selectedIndex();
                                       EXPECT_EQ(d->windowTitle(), QStringLiteral("编辑家庭成员信息"));
                                       // QDialog lets an auto-default button be pressed by Enter,
                                       // so with it on, Enter in a box could store the member.
                                       EXPECT_FALSE(child<QPushButton>(d, "cmdOk")->autoDefault());
                                       // A name of blanks is refused, with the focus in the box.
                                       setBox(d, "txtName", "   ");
                                       QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                       // Kept now, because the question about blanks later becomes
                                       // the last message.
                                       notice = messages().last();
                                       EXPECT_TRUE(d->isVisible());
                                       // Asked of the dialog, not of the application, so the check
                                       // holds even if the window is not the active one.
                                       EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "txtName"));
                                       setBox(d, "txtName", tricky);
                                       // The answer has to be set before the click, since the
                                       // question is asked while the click is being handled.
                                       messages().answerNext(qm::ui::Answer::Yes); // the blanks around it kept
                                       setBox(d, "txtWorkingOrg", QStringLiteral("某某公司"));
                                       setBox(d, "txtMemo", QString(4000, QChar(u'记')));
                                       // Index 1 is 女, as the stored row below shows; index 0, the
                                       // starting choice, is 男.
                                       child<qm::ui::DropDown>(d, "CboSex")->setSelectedIndex(1);
                                       QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                   }));
    EXPECT_EQ(opened, QStringList(5, QString()));
    EXPECT_EQ(sex, 0) << "男";
    EXPECT_EQ(notice, QStringLiteral("请输入姓名"));
    const QString memo(4000, QChar(u'记'));
    const QStringList rows = stored("sA");
    EXPECT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows.contains(tricky + "|女|||某某公司|" + memo)) << "stored as typed";
    EXPECT_EQ(familyRows().size(), 4);
    // The grid has the working place as its fourth cell, whereas stored() has it fifth, so the two
    // expected texts differ in their bars.
    EXPECT_EQ(familyRows().last(), tricky + "|女||某某公司||" + memo);
    // The new row is the fourth and must be the current one, counted from 0.
    EXPECT_EQ(window().rsFamily().currentRow(), 3);
    const QString id = qmtest::scalar(settings(), "SELECT ID FROM Family WHERE Name = ?", {tricky}).toString();
    EXPECT_EQ(id.size(), 20);
    // A name of blanks alone only brings the request for a name; the question about blanks is not
    // asked for it.
    EXPECT_EQ(messages().texts(), (QStringList{"请输入姓名", kBlanksAroundName}));
}

TEST_P(FamilyTest, EditingChangesTheSelectedRowInPlace)
{
    open();
    clickNode("ac1");
    clickEntry(2);
    const struct
    {
        int row;
        QString name;
        bool chooseSex;
        QStringList opened; // boxes when the dialog opened
        int openedSex;
        // Saving turns the NULL memo into empty text, so these rows end in an empty cell and not
        // in <null>.
        QString stored;
    } cases[] = {
        {0, QStringLiteral("王父亲"), false, {"王父", "父亲", "", "", ""}, 0, "王父亲|男|父亲|||"},
        // An unknown sex opens unset and is stored as empty text when left so.
        {2, QStringLiteral(" 王姐 "), false, {"王姐", "姐姐", "", "", ""}, -1, " 王姐 ||姐姐|||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        selectRow(c.row);
        // Set for both rows, although 王父亲 has no blanks around it and raises no question.
        messages().answerNext(qm::ui::Answer::Yes); // blanks around a name kept when asked
        QStringList opened;
        int sex = -2;
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdFamEdit"); },
                                       [&](QDialog& dialog) {
                                           QDialog* d = &dialog;
                                           for (const char* b : kBoxes)
                                               opened << boxText(d, b);
                                           sex = child<qm::ui::DropDown>(d, "CboSex")->selectedIndex();
                                           setBox(d, "txtName", c.name);
                                           QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                       }));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(sex, c.openedSex);
        // The grid row can serve as index here because both lists run from m1 to m3.
        EXPECT_EQ(stored("sA").at(c.row), c.stored);
        EXPECT_EQ(familyRows().at(c.row).section('|', 0, 0), c.name);
        // Saving must not move the selection to another row.
        EXPECT_EQ(window().rsFamily().currentRow(), c.row);
    }
    // 取消 after changing the boxes leaves the row as it was.
    const QStringList before = stored("sA");
    selectRow(1);
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdFamEdit"); },
                                   [&](QDialog& dialog) {
                                       QDialog* d = &dialog;
                                       // The box is changed first, so that cancelling has
                                       // something to throw away.
                                       setBox(d, "txtName", "改了");
                                       QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
                                   }));
    EXPECT_EQ(stored("sA"), before);
    EXPECT_EQ(familyRows().at(1).section('|', 0, 0), QStringLiteral("王母"));
    EXPECT_EQ(stored("sB"), QStringList{"赵父|男|父亲|<null>|<null>|<null>"}) << "other students untouched";
    EXPECT_EQ(messages().texts(), QStringList{kBlanksAroundName}) << "asked about \" 王姐 \" alone";
}

// A name with blanks before or after it is asked about on 确定: Yes stores it as
// typed, No leaves the dialog open on the name box with its text unchanged.
TEST_P(FamilyTest, ANameWithBlanksAroundItIsStoredAsTypedOnlyOnYes)
{
    open();
    clickNode("ac1");
    clickEntry(2);
    // The cases share one database, so the rows added by earlier ones stay. The last two edit the
    // same member: No must leave 王父 in place for Yes to change afterwards. A blank inside a name,
    // as in 王 妹, raises no question.
    const struct
    {
        const char* button;
        QString name;
        qm::ui::Answer answer;
        bool asked;
        bool stored;
    } cases[] = {
        {"cmdFamAdd", QStringLiteral(" 王弟"), qm::ui::Answer::No, true, false},
        {"cmdFamAdd", QStringLiteral("王弟 "), qm::ui::Answer::Yes, true, true},
        {"cmdFamAdd", QStringLiteral("王 妹"), qm::ui::Answer::No, false, true},
        {"cmdFamEdit", QStringLiteral("王父 "), qm::ui::Answer::No, true, false},
        {"cmdFamEdit", QStringLiteral("王父 "), qm::ui::Answer::Yes, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // string_view compares the characters; comparing the two pointers would not.
        const bool adding = std::string_view(c.button) == "cmdFamAdd";
        // Added members go to the end of the grid, so row 0 is still m1 in every edit case.
        if (!adding)
            selectRow(0);
        const QStringList before = stored("sA");
        messages().clear();
        // Set only when a question is due, so that no unused answer is left for a later case.
        if (c.asked)
            messages().answerNext(c.answer);
        bool openAfterOk = false;
        QString kept;
        // Both pointers are only compared after the dialog has closed, never followed, so it does
        // not matter if the widgets are gone by then.
        QWidget* focus = nullptr;
        QWidget* nameBox = nullptr;
        EXPECT_TRUE(qmtest::driveModal([&] { press(c.button); },
                                       [&](QDialog& dialog) {
                                           setBox(&dialog, "txtName", c.name);
                                           QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                           openAfterOk = dialog.isVisible();
                                           kept = boxText(&dialog, "txtName");
                                           focus = dialog.focusWidget();
                                           nameBox = child<QLineEdit>(&dialog, "txtName");
                                           // After a No the dialog is still open and has to be
                                           // closed here; after a successful save it has closed
                                           // itself.
                                           if (openAfterOk)
                                               dialog.reject();
                                       }));
        EXPECT_EQ(messages().texts(), c.asked ? QStringList{kBlanksAroundName} : QStringList());
        EXPECT_EQ(openAfterOk, !c.stored);
        const QStringList after = stored("sA");
        if (!c.stored) {
            EXPECT_EQ(kept, c.name) << "the text is not changed";
            EXPECT_EQ(focus, nameBox);
            EXPECT_EQ(after, before);
        } else if (adding) {
            ASSERT_EQ(after.size(), before.size() + 1);
            // Searched for in all rows because a new member's ID is generated and its place in ID
            // order is unknown. The bar after the name proves that a trailing blank was kept: "王弟
            // |" does not match "王弟|".
            EXPECT_TRUE(after.join('\n').contains(c.name + "|")) << "stored as typed";
        } else {
            EXPECT_EQ(qmtest::scalar(settings(), "SELECT Name FROM Family WHERE ID = 'm1'").toString(), c.name);
        }
    }
}

TEST_P(FamilyTest, AMemberRemovedMeanwhileIsReportedAndTheGridKept)
{
    open();
    clickNode("ac1");
    clickEntry(2);
    selectRow(1);
    // Removed while the editor is open: 确定 reports it and the dialog stays.
    bool stillOpen = false;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdFamEdit"); },
                                   [&](QDialog& dialog) {
                                       QDialog* d = &dialog;
                                       // Deleted from inside the open dialog, so the editor has
                                       // already loaded m2 and only 确定 can notice the loss.
                                       qmtest::execute(settings(), "DELETE FROM Family WHERE ID = 'm2'");
                                       setBox(d, "txtName", "新名字");
                                       QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                       stillOpen = d->isVisible();
                                   }));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages().texts(), (QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))}));
    // The grid shows its own copy of the rows and is not read again after the error, so 王母 stays
    // visible although the table has lost her.
    EXPECT_EQ(familyRows().at(1).section('|', 0, 0), QStringLiteral("王母"));
    EXPECT_EQ(stored("sA").size(), 2);

    // Removed before the editor opens: it says so and does not open.
    messages().clear();
    selectRow(0);
    qmtest::execute(settings(), "DELETE FROM Family WHERE ID = 'm1'");
    // driveModal gives false when no dialog appeared, which is why the second function has nothing
    // to do.
    EXPECT_FALSE(qmtest::driveModal([&] { press("cmdFamEdit"); }, [](QDialog&) {}));
    EXPECT_EQ(messages().texts(), (QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))}));
}

// A member another user changed while the editor is open is written over only when
// the user says so: No keeps the dialog open with its input, Yes stores the editor's.
TEST_P(FamilyTest, AMemberChangedMeanwhileIsAskedAboutFirst)
{
    open();
    clickNode("ac1");
    clickEntry(2);
    selectRow(1);
    const QString question = "该记录已被其他用户修改。是否仍要保存？";
    // Each flag starts at the opposite of what is expected, so the checks fail if the dialog is
    // never driven.
    bool openAfterNo = false, openAfterYes = true;
    QString kept;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdFamEdit"); },
                                   [&](QDialog& dialog) {
                                       QDialog* d = &dialog;
                                       // The editor opened with an empty phone, so the stored row
                                       // now differs from the one it loaded.
                                       qmtest::execute(settings(), "UPDATE Family SET Phone = '139' WHERE ID = 'm2'");
                                       setBox(d, "txtName", "王母亲");
                                       // No answer has been set for this click. The dialog staying
                                       // open and the row keeping its 139 show that the question
                                       // then counts as declined.
                                       QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                       openAfterNo = d->isVisible();
                                       kept = boxText(d, "txtName");
                                       // The other user's phone is still there, and the NULL memo
                                       // shows that nothing from the editor was written.
                                       EXPECT_EQ(stored("sA").at(1), "王母|女|母亲|139||<null>");
                                       messages().answerNext(qm::ui::Answer::Yes);
                                       QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                       openAfterYes = d->isVisible();
                                   }));
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(kept, "王母亲");
    EXPECT_FALSE(openAfterYes);
    // Asked again on the second click: an earlier No does not settle the matter.
    EXPECT_EQ(messages().texts(), (QStringList{question, question}));
    // Saving writes all the editor's boxes, so its empty phone replaces the other user's 139.
    EXPECT_EQ(stored("sA").at(1), "王母亲|女|母亲|||");
    EXPECT_EQ(familyRows().at(1).section('|', 0, 0), QStringLiteral("王母亲"));
}

TEST_P(FamilyTest, NoMemberIsStoredForAStudentDeletedMeanwhile)
{
    open();
    clickNode("ac1");
    clickEntry(0);
    // Key presses go to the list's viewport, and End moves from the first entry to the last.
    list()->setFocus();
    QTest::keyClick(list()->viewport(), Qt::Key_End); // 王五, by keyboard
    // Three members show that the key press, like a click, changed the student whose family is
    // displayed.
    ASSERT_EQ(familyRows().size(), 3);
    bool stillOpen = false;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdFamAdd"); },
                                   [&](QDialog& dialog) {
                                       // Only the student's row is deleted; the three family rows
                                       // stay in the table, so any fourth would be the one refused
                                       // here.
                                       qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sA'");
                                       setBox(&dialog, "txtName", "王父");
                                       QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                       stillOpen = dialog.isVisible();
                                   }));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages().texts(), (QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))}));
    EXPECT_EQ(stored("sA").size(), 3);
    // The grid must not show a member that was never stored.
    EXPECT_EQ(familyRows().size(), 3);
}

TEST_P(FamilyTest, DeletingLeavesTheFollowingRowCurrent)
{
    const struct
    {
        const char* what;
        int row;
        qm::ui::Answer answer;
        // Each case starts from the rows the one before it left: three names, still three after
        // No, then two, one and none.
        QStringList names; // left in the grid
        // After a delete the following row moves up into the same index: with 王母 gone from row 1,
        // 王姐 is row 1. When the last row is deleted, the one before it becomes current, so 1 turns
        // into 0.
        int current;
    } cases[] = {
        {"No changes nothing", 1, qm::ui::Answer::No, {"王父", "王母", "王姐"}, 1},
        {"a middle row", 1, qm::ui::Answer::Yes, {"王父", "王姐"}, 1},
        {"the last row", 1, qm::ui::Answer::Yes, {"王父"}, 0},
        {"the only row", 0, qm::ui::Answer::Yes, {}, 0},
    };
    open();
    clickNode("ac1");
    clickEntry(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        selectRow(c.row);
        messages().clear();
        messages().answerNext(c.answer);
        // Called without driveModal, because the question is answered through messages() and no
        // dialog opens.
        press("cmdFamDel");
        EXPECT_EQ(messages().texts(), QStringList{"确实要删除当前记录吗?"});
        QStringList names;
        for (const QString& r : familyRows())
            names << r.section('|', 0, 0);
        EXPECT_EQ(names, c.names);
        // Grid and table are compared after each step, so a row gone from only one of them is
        // noticed.
        EXPECT_EQ(stored("sA").size(), c.names.size());
        // With no rows left there is no current row to check.
        if (!c.names.isEmpty()) {
            // The record set and the grid each keep a current row, and the two must agree, or the
            // next button would act on a row other than the one highlighted.
            EXPECT_EQ(window().rsFamily().currentRow(), c.current);
            EXPECT_EQ(grid()->currentIndex().row(), c.current);
        }
    }
    messages().clear();
    // The family is empty by now, so the button only reports it; no question comes first.
    press("cmdFamDel");
    EXPECT_EQ(messages().texts(), QStringList{"没有可删除的记录"});
    // The member of sB is untouched by all the deletes above.
    EXPECT_EQ(stored("sB").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, FamilyTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
