// 学生测评管理 and 编辑测评信息 through the real windows: the term chosen from the
// date, the card, adding, changing and deleting an evaluation, and the ranking.

#include "controls/DatePick.h"
#include "controls/DateText.h"
#include "controls/DropDown.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "data/Error.h"
#include "evaluations/FrmScore.h"
#include "evaluations/FrmScoreUpdate.h"
#include "evaluations/ScoreRows.h"
#include "reports/GridOutput.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// Passed to the window in place of the real date, so that the term chosen at first is the one most
// of the prepared evaluations belong to, whenever the tests run.
const QDate kMarch2026(2026, 3, 1); // the term 2025–2026, 二

// The card's twelve boxes, in the order card() lists them.
const char* const kCard[] = {"txtStuNo",    "txtStuName", "txtDate",    "txtSMoral", "txtSMoralPer", "txtSMind",
                             "txtSMindPer", "txtSGmy",    "txtSGmyPer", "txtSTotal", "txtSOrder",    "txtMemo"};

// 测评班 (c3) under 计算机系: 0101 and 0102 with totals of 90, 0103 with 85, 0104
// without a total, 0105 without an evaluation; all for 2025–2026 二. 0101 also has
// an evaluation for 一, and 赵六 (class 软件2班) one for 二 of his own.
class ScoreWindowTest : public qmtest::CollegeSessionTest
{
protected:
    // Adds the evaluations to the college the base class hands over, which already brings two of
    // its own; the counts of 8 below include them.
    void fill(qmtest::College& college) override { qmtest::putScores(college); }

    void TearDown() override
    {
        // The fixture's members live until after TearDown, so without the reset the window would
        // outlast the session that the base class ends.
        m_window.reset();
        CollegeSessionTest::TearDown();
    }

    // Replaces a window opened earlier in the same test. The helpers below look up their control
    // afresh at each call, so they reach the new window; a pointer kept from before a second
    // open() would dangle.
    FrmScore& open(const QDate& today = kMarch2026)
    {
        m_window = std::make_unique<FrmScore>(nullptr, today);
        m_window->show();
        return *m_window;
    }
    qm::ui::KeyedTree* tree() { return child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"); }
    qm::ui::KeyedList* list() { return child<qm::ui::KeyedList>(m_window.get(), "ListView1"); }
    qm::ui::DropDown* drop(const char* name) { return child<qm::ui::DropDown>(m_window.get(), name); }
    void press(const char* button) { QTest::mouseClick(child<QPushButton>(m_window.get(), button), Qt::LeftButton); }
    // Tree keys are "a" followed by the identifier, so "ac3" is the class c3. Without an entry the
    // list keeps the selection that the click on the node brought about.
    void choose(const QString& node, int entry = -1)
    {
        qmtest::clickNode(*tree(), node);
        if (entry >= 0)
            qmtest::clickEntry(*list(), entry);
    }
    QStringList card()
    {
        QStringList out;
        for (const char* box : kCard)
            out << qmtest::boxText(m_window.get(), box);
        return out;
    }
    // Gives "<null>" both for a null column and for a row that does not exist. The tests use the
    // second to check a deletion, by asking for the ID itself.
    QString stored(const char* column, const QString& id)
    {
        const QVariant v =
            qmtest::scalar(settings(), QStringLiteral("SELECT %1 FROM Score WHERE ID = ?").arg(column), {id});
        return v.isNull() ? "<null>" : v.toString();
    }
    qint64 scores() { return qmtest::scalar(settings(), "SELECT COUNT(*) FROM Score").toLongLong(); }

    // Presses `button`, and in the editor reads the boxes, types `typed` (box, text)
    // and presses 确定; whether it then stayed open.
    struct Run
    {
        bool opened = false;
        QMap<QString, QString> boxes;
        // The editor has a date picker, DtDate, where the card has the box txtDate, so the date is
        // read apart from the other boxes and in its stored form.
        QVariant date;
        bool stillOpen = false;
    };
    // The boxes are read before anything is typed, so Run holds what the editor showed on opening.
    // Only "typedTotal" is read afterwards.
    Run edit(const char* button, const QList<QPair<const char*, QString>>& typed)
    {
        Run run;
        // The click does not return while the modal dialog is open, so the second function does
        // its work in the meantime. When no dialog appears, `opened` is false and the other
        // members keep their defaults.
        run.opened = qmtest::driveModal([&] { press(button); },
                                        [&](QDialog& d) {
                                            for (const char* b : kCard)
                                                if (qstrcmp(b, "txtDate") != 0)
                                                    run.boxes[b] = qmtest::boxText(&d, b);
                                            run.date = child<qm::ui::DatePick>(&d, "DtDate")->storedText();
                                            for (const auto& [box, text] : typed)
                                                qmtest::setBox(&d, box, text);
                                            // Read after typing and before 确定, to catch the total
                                            // that the editor works out as scores and weights
                                            // change. The key is no name of a box, so it does not
                                            // overwrite the total shown on opening.
                                            run.boxes["typedTotal"] = qmtest::boxText(&d, "txtSTotal");
                                            QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                            // A refused save leaves the dialog visible and an
                                            // accepted one closes it, which is how the tests tell
                                            // the two apart.
                                            run.stillOpen = d.isVisible();
                                        });
        return run;
    }

    std::unique_ptr<FrmScore> m_window;
};

TEST_P(ScoreWindowTest, TheTermChosenAtFirstFollowsTheDate)
{
    // A school year spans two calendar years: March 2011 still belongs to 2010–2011, as its second
    // term. August 20 still counts to the old year, while by mid-October the first term of the new
    // one is chosen.
    const struct
    {
        QDate today;
        const char *first, *second, *term;
    } cases[] = {
        {QDate(2010, 10, 15), "2010", "2011", "一"},
        {QDate(2011, 3, 1), "2010", "2011", "二"},
        {QDate(2026, 8, 20), "2025", "2026", "二"},
        {QDate(2026, 12, 24), "2026", "2027", "一"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        open(c.today);
        EXPECT_EQ(drop("CboYear1")->selectedText(), c.first);
        EXPECT_EQ(drop("CboYear2")->selectedText(), c.second);
        EXPECT_EQ(drop("CboTerm")->selectedText(), QString::fromUtf8(c.term));
        EXPECT_EQ(drop("CboYear1")->itemText(0), "2000");
        // The list of second years ends one year after today's, so that the school year beginning
        // this autumn can be chosen: for December 2026 the last entry is 2027.
        EXPECT_EQ(drop("CboYear2")->itemText(drop("CboYear2")->count() - 1), QString::number(c.today.year() + 1));
        EXPECT_EQ(drop("CboTerm")->count(), 2);
    }
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(ScoreWindowTest, WithoutStudentsEveryButtonSaysSoAndNothingIsAsked)
{
    open();
    for (const char* node : {"a0", "ad2"}) {
        SCOPED_TRACE(node);
        choose(node);
        EXPECT_EQ(list()->count(), 0);
        EXPECT_EQ(card(), QStringList(12, QString()));
        messages().clear();
        // The exact list of four messages also shows that no button asked a question first, since
        // a question would appear among the texts.
        for (const char* b : {"cmdAdd", "cmdEdit", "cmdDel", "cmdOrder"})
            press(b);
        EXPECT_EQ(messages().texts(), QStringList(4, "没有学生记录"));
    }
}

TEST_P(ScoreWindowTest, TheCardShowsTheChosenStudentsEvaluationForTheChosenTerm)
{
    open();
    choose("ac3");
    // Clicking the class selects its first student at once, so the card is filled without a click
    // in the list.
    EXPECT_EQ(list()->currentIndex(), 0); // 0101, the first by number
    const QStringList e1{"0101", "学生0101", qm::ui::shortDateText(QStringLiteral("2026-01-15")),
                         "85",   "20",       "90",
                         "70",   "78",       "10",
                         "90",   "0",        "优秀"};
    EXPECT_EQ(card(), e1);
    // Another term of the same student.
    drop("CboTerm")->setSelectedText("一");
    // Positions follow kCard: 9 is the total and 10 the rank. Choosing another term alone reloads
    // the card, here with e5.
    EXPECT_EQ(card().at(9), "70");
    EXPECT_EQ(card().at(10), "7");
    // A student without an evaluation: number and name only.
    qmtest::clickEntry(*list(), 4);
    EXPECT_EQ(card(), (QStringList{"0105", "学生0105"} + QStringList(10, QString())));
    // A year pair that is no school year finds nothing, and 添加 refuses it.
    qmtest::clickEntry(*list(), 0);
    // The years are set one after the other, and the card must follow the pair as it stands after
    // the second.
    drop("CboYear1")->setSelectedText("2006");
    drop("CboYear2")->setSelectedText("2006");
    EXPECT_EQ(card(), (QStringList{"0101", "学生0101"} + QStringList(10, QString())));
    messages().clear();
    press("cmdAdd");
    EXPECT_EQ(messages().texts(), QStringList{"学年设置错误，请重新设置"});
}

TEST_P(ScoreWindowTest, AddingWorksTheTotalOutAndChecksTheWeights)
{
    open();
    choose("ac3", 4); // 0105: no evaluation yet
    messages().clear();
    // Refused weights keep the dialog open; "85分" counts as 85.
    Run refused =
        edit("cmdAdd", {{"txtSMoral", "85分"}, {"txtSMind", "90"}, {"txtSGmy", "78"}, {"txtSGmyPer", "10.5"}});
    EXPECT_TRUE(refused.opened);
    EXPECT_EQ(refused.boxes["txtSMoralPer"] + "/" + refused.boxes["txtSMindPer"] + "/" + refused.boxes["txtSGmyPer"],
              "20/70/10");
    EXPECT_EQ(refused.boxes["txtSTotal"], "") << "empty until a score or weight changes";
    EXPECT_EQ(refused.date, "2026-03-01");
    EXPECT_EQ(refused.boxes["txtStuNo"] + refused.boxes["txtStuName"], "0105学生0105");
    EXPECT_TRUE(refused.stillOpen);
    EXPECT_EQ(messages().texts(), QStringList{"所占比例相加未满足100，请重新设置"});
    EXPECT_EQ(scores(), 8); // six here and the small college's two

    messages().clear();
    // Text around or inside a number does not stop the calculation: "85分" counts as 85 and "  9 0"
    // as 90, which gives 17 + 63 + 7.8 = 87.8. The editor shows it with four decimals, while the
    // table and the card have 87.8.
    Run added = edit("cmdAdd", {{"txtSMoral", "85分"},
                                {"txtSMind", "  9 0"},
                                {"txtSGmy", "78"},
                                {"txtSOrder", "第一"},
                                {"txtMemo", "备注 'x' 100%"}});
    EXPECT_EQ(added.boxes["typedTotal"], "87.8000");
    EXPECT_FALSE(added.stillOpen);
    EXPECT_TRUE(messages().texts().isEmpty());
    // The ID is made when the evaluation is stored, so it has to be looked up by the student, who
    // has just this one.
    const QString id = qmtest::scalar(settings(), "SELECT ID FROM Score WHERE StuID = 'r0105'").toString();
    EXPECT_EQ(stored("STotal", id), "87.8");
    EXPECT_EQ(stored("SOrder", id), "0") << "a rank typed as text counts as 0";
    EXPECT_EQ(stored("SYear1", id) + stored("SYear2", id) + stored("STerm", id), "20252026二");
    EXPECT_EQ(stored("SDate", id), "2026-03-01");
    EXPECT_EQ(stored("SMemo", id), "备注 'x' 100%");
    EXPECT_EQ(card().at(9), "87.8");
    EXPECT_EQ(card().at(0), "0105");

    // A second evaluation for the same term is refused before the editor opens.
    messages().clear();
    // driveModal reports that no dialog appeared. The refusal comes from the window itself, before
    // the user has typed anything in vain.
    EXPECT_FALSE(qmtest::driveModal([&] { press("cmdAdd"); }, [](QDialog&) {}));
    EXPECT_EQ(messages().texts(), QStringList{"当前学生的测评记录已经存在，不能再次添加"});
}

TEST_P(ScoreWindowTest, EditingShowsAndKeepsTheStoredTotal)
{
    open();
    choose("ac3", 0); // 0101: scores 85/90/78 but a stored total of 90
    // The scores would give 87.8, but the stored total is 90. Changing only the rank must leave it
    // at 90, so opening and saving may not work the total out on their own.
    Run untouched = edit("cmdEdit", {{"txtSOrder", "3"}});
    EXPECT_EQ(untouched.boxes["txtSTotal"], "90");
    EXPECT_EQ(untouched.boxes["txtSMoral"], "85");
    EXPECT_EQ(untouched.date, "2026-01-15");
    EXPECT_FALSE(untouched.stillOpen);
    EXPECT_EQ(stored("STotal", "e1"), "90");
    EXPECT_EQ(stored("SOrder", "e1"), "3");
    EXPECT_EQ(card().at(10), "3");
    // Touching a score works the total out afresh.
    Run changed = edit("cmdEdit", {{"txtSMoral", "100"}});
    EXPECT_EQ(changed.boxes["typedTotal"], "90.8000");
    EXPECT_EQ(stored("STotal", "e1"), "90.8");
    EXPECT_EQ(stored("SYear1", "e1") + stored("STerm", "e1"), "2025二");
    // Weights that add up to 100 only as decimals are accepted.
    edit("cmdEdit", {{"txtSMoralPer", "10.1"}, {"txtSMindPer", "64.1"}, {"txtSGmyPer", "25.8"}});
    EXPECT_EQ(stored("SMoralPer", "e1"), "10.1");
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(ScoreWindowTest, DeletingEmptiesTheWholeCard)
{
    open();
    choose("ac3", 4);
    messages().clear();
    // With no evaluation to work on, both buttons answer with a message, and 删除 does not ask its
    // question first.
    press("cmdEdit");
    press("cmdDel");
    EXPECT_EQ(messages().texts(), (QStringList{"当前学生尚无测评记录，不能修改", "当前学生尚无测评记录，不能删除"}));
    qmtest::clickEntry(*list(), 1); // 0102
    messages().clear();
    // An answer is set before the press that uses it, as the question is answered during the
    // click. After No the count must still be 8.
    messages().answerNext(qm::ui::Answer::No);
    press("cmdDel");
    EXPECT_EQ(scores(), 8); // six here and the small college's two
    messages().answerNext(qm::ui::Answer::Yes);
    press("cmdDel");
    EXPECT_EQ(messages().texts(), QStringList(2, "确实要删除当前的测评记录吗？"));
    EXPECT_EQ(stored("ID", "e2"), "<null>");
    EXPECT_EQ(card(), QStringList(12, QString())) << "number and name too";
    // The entry stays selected although the card is empty. Clicking the same entry again must fill
    // in number and name, so the list has to react to a click that does not change the selection.
    EXPECT_EQ(list()->currentIndex(), 1);
    qmtest::clickEntry(*list(), 1);
    EXPECT_EQ(card(), (QStringList{"0102", "学生0102"} + QStringList(10, QString())));
}

TEST_P(ScoreWindowTest, RanksFollowTheTotalsThenTheNumbersWithoutGaps)
{
    open();
    choose("ac3", 1); // 0102
    messages().clear();
    messages().answerNext(qm::ui::Answer::No);
    press("cmdOrder");
    EXPECT_EQ(stored("SOrder", "e1"), "0");
    messages().answerNext(qm::ui::Answer::Yes);
    press("cmdOrder");
    // One question for the press answered No and one for the press answered Yes; the completion
    // message follows only the second.
    EXPECT_EQ(messages().texts(), (QStringList{"确实要重新计算名次吗？", "确实要重新计算名次吗？", "计算名次完成！"}));
    EXPECT_EQ(messages().shown().last().icon, qm::ui::Icon::Information);
    // 90 (0101), 90 (0102), 85, and the evaluation without a total last.
    EXPECT_EQ(stored("SOrder", "e1") + stored("SOrder", "e2") + stored("SOrder", "e3") + stored("SOrder", "e4"),
              "1234");
    EXPECT_EQ(card().at(10), "2") << "the card shows the new rank";
    // Other terms and other classes keep theirs.
    EXPECT_EQ(stored("SOrder", "e5") + stored("SOrder", "e6"), "75");

    // A term without evaluations writes nothing and still reports completion.
    drop("CboTerm")->setSelectedText("一");
    drop("CboYear1")->setSelectedText("2024");
    drop("CboYear2")->setSelectedText("2025");
    messages().clear();
    messages().answerNext(qm::ui::Answer::Yes);
    press("cmdOrder");
    EXPECT_EQ(messages().last(), "计算名次完成！");
    // e5 is of the same class and also of a term 一, but of 2025–2026. Its rank stays, so the years
    // count as well as the term's name.
    EXPECT_EQ(stored("SOrder", "e5"), "7");
}

TEST_P(ScoreWindowTest, WhatAnotherUserDeletedMeanwhile)
{
    open();
    choose("ac3", 0);
    const QString gone = qm::standardMessage(int(qm::ErrorCode::RowNotFound));
    // An evaluation deleted while its editor is open is not written; the card says there is none.
    Run run;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                   [&](QDialog& d) {
                                       // Deletes the row while the editor holds its values, so
                                       // that 确定 meets an evaluation that is gone.
                                       qmtest::execute(settings(), "DELETE FROM Score WHERE ID = 'e1'");
                                       qmtest::setBox(&d, "txtSMoral", "60");
                                       QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                       run.stillOpen = d.isVisible();
                                   }));
    // The editor closes without a message, as there is nothing left to change, and the card is
    // read again and shows number and name only.
    EXPECT_FALSE(run.stillOpen);
    EXPECT_TRUE(messages().texts().isEmpty());
    EXPECT_EQ(stored("ID", "e1"), "<null>");
    EXPECT_EQ(card(), (QStringList{"0101", "学生0101"} + QStringList(10, QString())));

    // Deleted between the lookup and the editor's opening: said so, not opened.
    qmtest::clickEntry(*list(), 1);
    qmtest::execute(settings(), "DELETE FROM Score WHERE ID = 'e2'");
    messages().clear();
    // Calls the editor directly with the ID of the deleted evaluation. Pressing 修改 would look the
    // evaluation up first and so never reach this state.
    const FrmScoreUpdate::Input input{"r0102", "0102", "学生0102", {"2025", "2026", "二"}, "e2", kMarch2026};
    FrmScore& w = *m_window;
    EXPECT_FALSE(qmtest::driveModal(
        [&] { EXPECT_FALSE(qm::ui::runEditor<FrmScoreUpdate>(&w, qm::ui::EditorMode::Change, input)); },
        [](QDialog&) {}));
    EXPECT_EQ(messages().texts(), QStringList{gone});

    // An evaluation for a student deleted while the editor is open is not stored.
    qmtest::clickEntry(*list(), 4);
    messages().clear();
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); },
                                   [&](QDialog& d) {
                                       qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'r0105'");
                                       QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                       // Unlike the deleted evaluation above, a missing student
                                       // keeps the editor open with the standard message, so what
                                       // was typed is not lost.
                                       run.stillOpen = d.isVisible();
                                   }));
    EXPECT_TRUE(run.stillOpen);
    EXPECT_EQ(messages().texts(), QStringList{gone});
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT COUNT(*) FROM Score WHERE StuID = 'r0105'").toInt(), 0);
}

TEST_P(ScoreWindowTest, AChangeOverAnotherUsersIsAskedFirst)
{
    open();
    choose("ac3", 0); // 0101: total 90, rank 0, memo 优秀
    const QString question = "该记录已被其他用户修改。是否仍要保存？";
    QStringList kept;
    // The starting values are the opposite of what is expected, so the test cannot pass if the
    // function below ends before its last line.
    bool openAfterNo = false, openAfterYes = true;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                   [&](QDialog& d) {
                                       // Another user changes the total, and the class is ranked.
                                       qmtest::execute(settings(),
                                                       "UPDATE Score SET STotal = 95, SOrder = 1 WHERE ID = 'e1'");
                                       qmtest::setBox(&d, "txtMemo", "备注");
                                       // No answer has been set for this press. The question then
                                       // counts as not confirmed: the editor stays open and the
                                       // table keeps the old memo with the other user's total,
                                       // "优秀95".
                                       QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                       openAfterNo = d.isVisible();
                                       kept = {qmtest::boxText(&d, "txtMemo"), qmtest::boxText(&d, "txtSTotal")};
                                       EXPECT_EQ(messages().texts(), QStringList{question});
                                       EXPECT_EQ(stored("SMemo", "e1") + stored("STotal", "e1"), "优秀95");
                                       messages().answerNext(qm::ui::Answer::Yes);
                                       QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                       openAfterYes = d.isVisible();
                                   }));
    EXPECT_TRUE(openAfterNo);
    // After No the editor still holds its own input: the new memo and the total of 90 it was
    // opened with, not the 95 stored meanwhile.
    EXPECT_EQ(kept, (QStringList{"备注", "90"}));
    EXPECT_FALSE(openAfterYes);
    EXPECT_EQ(messages().texts(), (QStringList{question, question}));
    // Yes writes what the editor holds, over the other user's values.
    EXPECT_EQ(stored("SMemo", "e1") + stored("STotal", "e1") + stored("SOrder", "e1"), "备注900");
    EXPECT_EQ(card().at(11), "备注");
}

TEST_P(ScoreWindowTest, AnEvaluationStoredMeanwhileForTheTermIsNotStoredTwice)
{
    open();
    choose("ac3", 4); // 0105: none yet when 添加 is pressed
    messages().clear();
    bool stillOpen = false;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); },
                                   [&](QDialog& d) {
                                       // The other user's row comes after the window has let 添加
                                       // through, so only the save itself can notice it. Years and
                                       // term must match those chosen from kMarch2026, or the two
                                       // rows would not collide.
                                       qmtest::College(settings())
                                           .insert("Score", {{"ID", "other"},
                                                             {"StuID", "r0105"},
                                                             {"SYear1", "2025"},
                                                             {"SYear2", "2026"},
                                                             {"STerm", "二"},
                                                             {"STotal", 60.0}});
                                       qmtest::setBox(&d, "txtSMoral", "99");
                                       QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                       stillOpen = d.isVisible();
                                   }));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages().texts(), QStringList{qm::standardMessage(int(qm::ErrorCode::UniqueViolation))});
    // The one row left is the other user's with its total of 60; the score of 99 typed in the
    // editor went nowhere.
    EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT ID, STotal FROM Score WHERE StuID = 'r0105'"),
              QStringList{"other|60"});
}

// 打印 and 导出到Excel (reports/GridOutput): the chosen term's evaluations of the
// class's own students, by student number, numbers as the card shows them.
TEST_P(ScoreWindowTest, TheTermOfTheClassPrintsAndExports)
{
    open();
    choose("ac3");
    // Reads back the table built for printing, so content and column types can be checked without
    // a printer.
    const auto printed = qm::reports::readPrintedTable(m_window->termRows(), "t");
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->captions.size(), 12);
    ASSERT_EQ(printed->rows.size(), 4); // 赵六 (sB) is another class's
    // The date appears in its stored form, 2026-01-15, and not in the short form that the card
    // uses.
    EXPECT_EQ(printed->rows.at(0).mid(0, 10).join("|"), "0101|学生0101|2026-01-15|85|20|90|70|78|10|90");
    EXPECT_EQ(printed->numbers.at(0).at(3), true);
    // The student number is marked as text although it consists of digits; as a number, 0101 would
    // lose its leading zero.
    EXPECT_EQ(printed->numbers.at(0).at(0), false);

    QTemporaryDir dir;
    qmtest::ScriptedFileDialogs files;
    // Sets the answer of the file dialog before the click, since the dialog is asked for during
    // it.
    files.chooseNext(dir.filePath("t.xlsx"));
    QTest::mouseClick(child<QAbstractButton>(m_window.get(), "cmdStuExport"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
    ASSERT_EQ(files.requests().size(), 1);
    // This is the name the window proposes, made of the class and the chosen term. The file itself
    // goes to the path given above, t.xlsx, whose size is checked next.
    EXPECT_EQ(files.requests().first().fileName, "学生测评管理（测评班，2025～2026(二)）.xlsx");
    EXPECT_GT(QFileInfo(dir.filePath("t.xlsx")).size(), 0);
}

// As with the store, the window tests run on both backends, since the text order and the types of
// the values may differ between them.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
