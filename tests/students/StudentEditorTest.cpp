// 编辑学生信息 opened from the student window's buttons: the checks, the
// uniqueness of the number, the stored row and what the window shows afterwards.

#include "controls/DatePick.h"
#include "controls/DateText.h"
#include "controls/DropDown.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "students/StudentFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using qmtest::boxText;
using qmtest::child;
using qmtest::Db;
using qmtest::setBox;

namespace {

// The complete question, compared as a whole; tests that expect it queue an answer when it should
// be Yes.
const QString kBlanksAroundName = QStringLiteral("姓名前后有空格，是否按原样保存？");

// The editor's text boxes and the columns they are stored in, in the row's order.
const struct
{
    // Object name of the box in the dialog, used to find it.
    const char* box;
    // Column in the students table. The order of the pairs is also the order of row(): 0 is StuNo,
    // 1 StuName, 9 Address and 13 Memo, so a pair inserted in the middle shifts the numbers used
    // in the tests.
    const char* column;
} kBoxes[] = {
    {"txtStuNo", "StuNo"},
    {"txtStuName", "StuName"},
    {"txtNationality", "Nationality"},
    {"txtFamily_Place", "Family_Place"},
    {"txtPolitical_Party", "Political_Party"},
    {"txtDormRoom", "DormRoom"},
    {"txtDormRoomPhone", "DormRoom_phone"},
    {"txtMobile", "Mobile"},
    {"txtFamilyPhone", "Family_Phone"},
    {"txtAddress", "Address"},
    {"txtPostCard", "PostCard"},
    {"txtId_Card", "Id_Card"},
    {"txtDuty", "Duty"},
    {"txtMemo", "Memo"},
};

// What a dialog showed when it opened, and where it stood after 确定.
struct Seen
{
    // Stays false when no dialog came up, which lets a caller stop before it reads the other
    // fields.
    bool opened = false;
    QMap<QString, QString> boxes;
    // -1 is a real reading, a list with nothing selected, so -2 marks that nothing was read.
    int sex = -2;
    QVariant birth;
    // True after 确定 means the dialog refused the input or the user said No; a dialog that saved is
    // hidden by then.
    bool stillOpen = false;
    // Object name of the box with the focus after 确定, empty if none has it.
    QString focus;
};

class StudentEditorTest : public qmtest::StudentFixture
{
protected:
    // Presses `button` of the window and answers the editor it opens: the boxes are
    // read, `typed` entered (sex -1 leaves the choice, an invalid birth leaves
    // the picker), then 确定 is pressed unless `ok` is false.
    Seen run(const char* button, const QMap<QString, QString>& typed, int sex = -1, const QVariant& birth = {},
             bool ok = true)
    {
        // Filled from inside the modal dialog and returned once it is over, so callers never touch
        // the dialog itself.
        Seen seen;
        EXPECT_TRUE(qmtest::driveModal([&] { press(button); },
                                       [&](QDialog& dialog) {
                                           QDialog* d = &dialog;
                                           seen.opened = true;
                                           // Read before anything is typed: these are the values
                                           // the editor opened with, empty for a new student and
                                           // the stored ones for an edit.
                                           for (const auto& b : kBoxes)
                                               seen.boxes[b.box] = boxText(d, b.box);
                                           seen.sex = child<qm::ui::DropDown>(d, "CboSex")->selectedIndex();
                                           seen.birth = child<qm::ui::DatePick>(d, "DtBirth")->storedText();
                                           // The map goes through the boxes by name, not in their
                                           // order on the dialog, so a test must not rely on the
                                           // order of typing.
                                           for (auto it = typed.cbegin(); it != typed.cend(); ++it)
                                               setBox(d, it.key().toLatin1().constData(), it.value());
                                           // Index 0 is 男 and 1 is 女. With -1 the editor keeps its
                                           // own choice, which for a new student is 男.
                                           if (sex >= 0)
                                               child<qm::ui::DropDown>(d, "CboSex")->setSelectedIndex(sex);
                                           if (birth.isValid())
                                               child<qm::ui::DatePick>(d, "DtBirth")->setStoredText(birth);
                                           if (!ok)
                                               return;
                                           // The click runs the whole check and save, messages
                                           // included, before it returns, so visibility and focus
                                           // can be read straight afterwards.
                                           QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                           seen.stillOpen = d->isVisible();
                                           if (QWidget* f = d->focusWidget())
                                               seen.focus = f->objectName();
                                       }));
        return seen;
    }

    QVariantList row(const QString& where, const QVariantList& params)
    {
        // The list of columns is built from kBoxes with three more at the end, giving 14 for Sex,
        // 15 for Birth and 16 for ClassID.
        QStringList columns;
        for (const auto& b : kBoxes)
            columns << b.column;
        columns << "Sex"
                << "Birth"
                << "ClassID";
        // The condition is pasted into the statement, so callers pass values through params or
        // write a fixed id.
        const auto all =
            qmtest::rows(settings(), "SELECT " + columns.join(", ") + " FROM students WHERE " + where, params);
        // No match and several matches both give an empty list, so callers check for that before
        // they index into it.
        return all.size() == 1 ? all.first() : QVariantList();
    }

    qint64 students() { return qmtest::scalar(settings(), "SELECT COUNT(*) FROM students").toLongLong(); }
};

TEST_P(StudentEditorTest, ANewStudentOpensEmptyAndIsRefusedOnBadInput)
{
    // The two taken numbers show how far uniqueness reaches: B01 is in class c2 while the new
    // student goes to c1, and "a01" collides with A01 although the case differs. A field of blanks
    // counts as empty, tabs included.
    const struct
    {
        const char* what;
        QString number;
        QString name;
        QString notice;
        QString focus;
    } cases[] = {
        {"no number", "", "某人", "请输入学号", "txtStuNo"},
        {"a number of blanks", "   ", "某人", "请输入学号", "txtStuNo"},
        {"a name of blanks", "C09", " \t ", "请输入姓名", "txtStuName"},
        {"a number of another class", "B01", "某人", "学号 B01 已经存在", "txtStuNo"},
        {"a number in other letter case", "a01", "某人", "学号 a01 已经存在", "txtStuNo"},
    };
    open();
    clickNode("ac1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        // Each case opens a fresh editor, so the boxes must be empty again although the previous
        // case typed into them.
        const Seen seen = run("cmdAdd", {{"txtStuNo", c.number}, {"txtStuName", c.name}});
        ASSERT_TRUE(seen.opened);
        for (const auto& b : kBoxes)
            EXPECT_EQ(seen.boxes.value(b.box), QString()) << b.box;
        // A new student starts with the first choice, 男, already selected, and with no birth date.
        EXPECT_EQ(seen.sex, 0) << "男";
        EXPECT_TRUE(seen.birth.isNull());
        // A single notice per attempt: the first failed check stops the rest and puts the focus on
        // its box.
        EXPECT_EQ(messages().texts(), QStringList{c.notice});
        EXPECT_TRUE(seen.stillOpen);
        EXPECT_EQ(seen.focus, c.focus);
    }
    // The table and the list both keep their size, so no refused attempt left a row or an entry.
    EXPECT_EQ(students(), 5);
    EXPECT_EQ(entries().size(), 3);
}

TEST_P(StudentEditorTest, ANewStudentIsStoredAsTypedAndShownAtTheEnd)
{
    // Quotes of both kinds, a percent sign, a backslash and a character beyond the basic plane:
    // each could be altered if the text were built into the SQL or converted on the way.
    const QString tricky = QStringLiteral("O'Brien \"引号\" 100% \\n 😀");
    // 3999 characters plus the percent sign make 4000, so a value cut short would lose its last
    // character and fail the comparison.
    const QString memo = QString(3999, QChar(u'备')) + "%";
    // In the first case the sex is left alone and 男 is expected from the editor's own choice, and
    // the missing date becomes null while empty boxes become empty text. The second uses 29
    // February of a leap year.
    const struct
    {
        const char* what;
        QMap<QString, QString> typed;
        int sex;
        QVariant birth;
        QVariantList stored;           // the kBoxes columns, then Sex, Birth, ClassID
        bool askedAboutBlanks = false; // answered Yes
    } cases[] = {
        {"blanks kept, empty boxes stored as empty text",
         {{"txtStuNo", " C01 "}, {"txtStuName", " 新生 "}},
         -1,
         {},
         {" C01 ", " 新生 ", "", "", "", "", "", "", "", "", "", "", "", "", "男", QVariant(), "c1"},
         true},
        {"quotes, percent, backslash, emoji, a long memo and a birth date",
         {{"txtStuNo", "C02%"}, {"txtStuName", tricky}, {"txtAddress", tricky}, {"txtMemo", memo}},
         1,
         QStringLiteral("2004-02-29"),
         {"C02%", tricky, "", "", "", "", "", "", "", tricky, "", "", "", memo, "女", "2004-02-29", "c1"}},
    };
    open();
    clickNode("ac1");
    // Starts as the class's own entries and grows by one per case, so the order after both
    // additions is checked too.
    QStringList expected = entries();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        // Queued only when the question is expected; the text comparison below would fail if it
        // came up in the other case.
        if (c.askedAboutBlanks)
            messages().answerNext(qm::ui::Answer::Yes);
        const Seen seen = run("cmdAdd", c.typed, c.sex, c.birth);
        EXPECT_FALSE(seen.stillOpen);
        EXPECT_EQ(messages().texts(), c.askedAboutBlanks ? QStringList{kBlanksAroundName} : QStringList())
            << messages().last().toStdString();
        const QString number = c.typed.value("txtStuNo");
        // Searched by the number exactly as typed. For " C01 " a trimmed value in the table would
        // not be found.
        const QVariantList stored = row("StuNo = ?", {number});
        ASSERT_FALSE(stored.isEmpty());
        for (int i = 0; i < c.stored.size(); ++i) {
            SCOPED_TRACE(i);
            // Compared separately, because a null and an empty text both turn into an empty string
            // in the next check.
            EXPECT_EQ(stored.at(i).isNull(), c.stored.at(i).isNull());
            EXPECT_EQ(stored.at(i).toString(), c.stored.at(i).toString());
        }
        const QString stuId =
            qmtest::scalar(settings(), "SELECT StuID FROM students WHERE StuNo = ?", {number}).toString();
        // The id is made by the program, not typed, and is 20 characters long.
        EXPECT_EQ(stuId.size(), 20);

        // At the end of the list whatever its number, selected, on the card, no family.
        expected << number + "/" + c.typed.value("txtStuName");
        EXPECT_EQ(entries(), expected);
        const int last = list()->count() - 1;
        EXPECT_EQ(list()->currentIndex(), last);
        EXPECT_TRUE(list()->isHighlighted(last));
        // List keys are "b" followed by the StuID, which ties the new entry to the row just
        // stored.
        EXPECT_EQ(list()->key(last), "b" + stuId);
        EXPECT_EQ(label("Lbl_StuNo"), number);
        EXPECT_EQ(label("Lbl_Memo"), c.typed.value("txtMemo"));
        EXPECT_EQ(label("Lbl_Birth"), qm::ui::shortDateText(c.birth));
        EXPECT_EQ(grid()->model()->rowCount(), 0);
        // The set behind the grid is checked as well: open and empty for the new student, and not
        // still holding the family of the one shown before.
        EXPECT_EQ(window().rsFamily().recordCount(), 0);
        EXPECT_TRUE(window().rsFamily().isOpen());
    }
    // The next class choice shows them in order.
    clickNode("ac2");
    clickNode("ac1");
    EXPECT_EQ(entries().first(), QStringLiteral(" C01 / 新生 "));
}

// A name with blanks before or after it is asked about on 确定, in both modes: Yes
// stores it as typed, No leaves the dialog open on the name box, its text unchanged.
TEST_P(StudentEditorTest, ANameWithBlanksAroundItIsStoredAsTypedOnlyOnYes)
{
    // Tab and the ideographic space U+3000 count as blanks at the ends; a blank inside the name
    // raises no question. The refused edit comes before the accepted one, so 王五 is still the
    // stored name when it is checked.
    const struct
    {
        const char* button;
        QString name;
        qm::ui::Answer answer;
        bool asked;
        bool stored;
    } cases[] = {
        {"cmdAdd", QStringLiteral(" 前空"), qm::ui::Answer::No, true, false},
        {"cmdAdd", QStringLiteral("后空 "), qm::ui::Answer::Yes, true, true},
        {"cmdAdd", QStringLiteral("\t制表"), qm::ui::Answer::Yes, true, true},
        {"cmdAdd", QStringLiteral("全角\u3000"), qm::ui::Answer::No, true, false},
        {"cmdAdd", QStringLiteral("中 间"), qm::ui::Answer::No, false, true},
        {"cmdEdit", QStringLiteral(" 王五 "), qm::ui::Answer::No, true, false},
        {"cmdEdit", QStringLiteral(" 王五 "), qm::ui::Answer::Yes, true, true},
    };
    open();
    clickNode("ac1");
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        messages().clear();
        // An answer nobody asks for would stay queued and be used up by a later case, so it is
        // given only when a question is due.
        if (c.asked)
            messages().answerNext(c.answer);
        // Entry 2 is student sA. The students added earlier in the loop go to the end of the list
        // and do not move it.
        if (std::string_view(c.button) == "cmdEdit")
            clickEntry(2);
        // A new number for each case, N1, N2 and so on, keeps the uniqueness check out of the way.
        // Only the added students use it.
        const QString stuNo = QStringLiteral("N%1").arg(++number);
        QMap<QString, QString> typed{{"txtStuName", c.name}};
        if (std::string_view(c.button) == "cmdAdd")
            typed.insert("txtStuNo", stuNo);
        bool openAfterOk = false;
        QString kept;
        QString focus;
        EXPECT_TRUE(qmtest::driveModal([&] { press(c.button); },
                                       [&](QDialog& dialog) {
                                           for (auto it = typed.cbegin(); it != typed.cend(); ++it)
                                               setBox(&dialog, it.key().toLatin1().constData(), it.value());
                                           QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                           // Read before the dialog is closed below, since
                                           // afterwards it would be hidden in each case.
                                           openAfterOk = dialog.isVisible();
                                           kept = boxText(&dialog, "txtStuName");
                                           if (QWidget* f = dialog.focusWidget())
                                               focus = f->objectName();
                                           // A dialog kept open by No is left through reject,
                                           // which stores nothing, so the row check below still
                                           // sees the effect of 确定 alone.
                                           if (openAfterOk)
                                               dialog.reject();
                                       }));
        EXPECT_EQ(messages().texts(), c.asked ? QStringList{kBlanksAroundName} : QStringList());
        EXPECT_EQ(openAfterOk, !c.stored);
        if (!c.stored) {
            EXPECT_EQ(kept, c.name) << "the text is not changed";
            EXPECT_EQ(focus, "txtStuName");
        }
        // A new student has an id the test does not know, so it is found by number; the edited one
        // is found by its fixed id.
        const QString where = std::string_view(c.button) == "cmdAdd" ? "StuNo = ?" : "StuID = ?";
        const QString key = std::string_view(c.button) == "cmdAdd" ? stuNo : QStringLiteral("sA");
        // Three outcomes: the typed name when stored, no row at all for a refused new student, and
        // the old name 王五 for a refused edit.
        EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT StuName FROM students WHERE " + where, {key}),
                  c.stored ? QStringList{c.name}
                           : (std::string_view(c.button) == "cmdAdd" ? QStringList() : QStringList{"王五"}));
    }
}

TEST_P(StudentEditorTest, EditingKeepsTheEntryInPlace)
{
    // Values the editor's controls cannot represent: a sex outside its two choices and a birth
    // text that is no date.
    qmtest::execute(settings(), "UPDATE students SET Sex = '未知', Birth = '不详' WHERE StuID = 'sA'");
    // The cases build on one another: the first changes A01 to a01, the two refused ones must
    // leave a01, and the last stores A01x. Changing their order means changing storedNo.
    const struct
    {
        const char* what;
        QMap<QString, QString> typed;
        QString notice;
        QString storedNo;
    } cases[] = {
        {"a number changed only in letter case skips the test", {{"txtStuNo", "a01"}}, {}, "a01"},
        {"another student's number is refused", {{"txtStuNo", "9"}}, "学号 9 已经存在", "a01"},
        {"another student's number in other case", {{"txtStuNo", "b01"}}, "学号 b01 已经存在", "a01"},
        {"a new number and name", {{"txtStuNo", "A01x"}, {"txtStuName", "王五五"}}, {}, "A01x"},
    };
    open();
    clickNode("ac1");
    // Chosen once, before the loop. Each later edit relies on the entry staying selected after a
    // save or a refusal.
    clickEntry(2);
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        const Seen seen = run("cmdEdit", c.typed);
        // Only the first round sees the prepared values; once it has saved, the sex and the date
        // are already replaced.
        if (first) {
            // Opened on the stored values; an unknown sex and a text that is no date are unset.
            EXPECT_EQ(seen.boxes.value("txtStuNo"), "A01");
            EXPECT_EQ(seen.boxes.value("txtMemo"), QStringLiteral("第一行 第二行"));
            EXPECT_EQ(seen.boxes.value("txtId_Card"), "510104");
            EXPECT_EQ(seen.sex, -1);
            EXPECT_TRUE(seen.birth.isNull());
            first = false;
        }
        EXPECT_EQ(messages().texts(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        // The dialog stays open exactly when there is a notice, and closes when the row was
        // written.
        EXPECT_EQ(seen.stillOpen, !c.notice.isEmpty());
        const QVariantList stored = row("StuID = 'sA'", {});
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(stored.at(0).toString(), c.storedNo);
    }
    // Positions follow row(): 1 is the name, 14 the sex, 15 the birth date and 16 the class.
    // Saving with nothing chosen replaces 未知 and 不详, so the old texts are not kept.
    const QVariantList stored = row("StuID = 'sA'", {});
    EXPECT_EQ(stored.at(1).toString(), QStringLiteral("王五五"));
    EXPECT_EQ(stored.at(14).toString(), "") << "no sex chosen: empty text";
    EXPECT_TRUE(stored.at(15).isNull()) << "no date: null";
    EXPECT_EQ(stored.at(16).toString(), "c1");
    // The new number does not move the entry: it stays third and current, with its text renewed.
    EXPECT_EQ(entries(), (QStringList{"10/李四", "9/张三", "A01x/王五五"}));
    EXPECT_EQ(list()->currentIndex(), 2);
    EXPECT_EQ(label("Lbl_StuNo"), "A01x");
    EXPECT_EQ(label("Lbl_Sex"), "");
}

TEST_P(StudentEditorTest, CancelWritesNothing)
{
    open();
    clickNode("ac1");
    clickEntry(2);
    // Holds all seventeen columns read by row(), so a change in a field the test does not type
    // into would show too.
    const QVariantList before = row("StuID = 'sA'", {});
    // The first round leaves through the button, the second through Escape; both must drop the
    // input.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                       [&](QDialog& dialog) {
                                           QDialog* d = &dialog;
                                           // Something has to be typed first, or an editor that
                                           // saved on leaving would write the same values back and
                                           // pass.
                                           setBox(d, "txtStuNo", "Z99");
                                           setBox(d, "txtMemo", "改了");
                                           if (escape)
                                               QTest::keyClick(d, Qt::Key_Escape);
                                           else
                                               QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
                                       }));
    }
    EXPECT_EQ(row("StuID = 'sA'", {}), before);
    EXPECT_EQ(label("Lbl_StuNo"), "A01");
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(StudentEditorTest, AStudentRemovedMeanwhileIsNotWritten)
{
    open();
    clickNode("ac1");
    // Removed before the editor opens: it says so and does not open.
    clickEntry(1);
    // Entry 1 is student 9, whose id is s9. The list has not been reloaded, so the entry can still
    // be chosen for editing.
    qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 's9'");
    // False from driveModal means that no dialog came up, so the second callable has nothing to
    // do.
    EXPECT_FALSE(qmtest::driveModal([&] { press("cmdEdit"); }, [](QDialog&) {}));
    EXPECT_EQ(messages().texts(), (QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))}));
    messages().clear();
    // Removed while the editor is open: 确定 says so, writes nothing and stays open.
    clickEntry(2);
    bool stillOpen = false;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                   [&](QDialog& dialog) {
                                       QDialog* d = &dialog;
                                       // Deleted from inside the open dialog, after the editor has
                                       // loaded the row and before it saves.
                                       qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sA'");
                                       setBox(d, "txtStuName", "新名字");
                                       QTest::mouseClick(child<QPushButton>(d, "cmdOk"), Qt::LeftButton);
                                       stillOpen = d->isVisible();
                                   }));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(messages().texts(), (QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))}));
    // Five at the start less s9 and sA leaves three: the failed save did not insert the student
    // again.
    EXPECT_EQ(students(), 3);
    // The list still shows the removed students, because a failed edit does not reload it.
    EXPECT_EQ(entries(), (QStringList{"10/李四", "9/张三", "A01/王五"}));
}

// Another user's change made while the editor is open is written over only when the
// user says so: No keeps the dialog open with its input, Yes stores the editor's values.
TEST_P(StudentEditorTest, AStudentChangedMeanwhileIsAskedAboutFirst)
{
    open();
    clickNode("ac1");
    clickEntry(2);
    const QString question = "该记录已被其他用户修改。是否仍要保存？";
    // Each flag starts at the value that fails its check, so a callable that never ran cannot pass
    // the test.
    bool openAfterNo = false, openAfterYes = true;
    QString kept;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                   [&](QDialog& dialog) {
                                       // Plays the other user: the editor was opened with Mobile
                                       // 180, and the table now says 999.
                                       qmtest::execute(settings(),
                                                       "UPDATE students SET Mobile = '999' WHERE StuID = 'sA'");
                                       setBox(&dialog, "txtStuName", "新名字");
                                       // No Yes has been queued, so the question does not lead to
                                       // a save and the dialog stays open.
                                       QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                       openAfterNo = dialog.isVisible();
                                       kept = qmtest::boxText(&dialog, "txtStuName");
                                       // Looked up between the two presses: the other user's 999
                                       // is in place and the typed name has not been written.
                                       EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT StuName, Mobile FROM "
                                                                                "students WHERE StuID = 'sA'"),
                                                 QStringList{"王五|999"});
                                       messages().answerNext(qm::ui::Answer::Yes);
                                       QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                       openAfterYes = dialog.isVisible();
                                   }));
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(kept, "新名字");
    EXPECT_FALSE(openAfterYes);
    // Asked twice, once per press: an earlier No does not silence the question.
    EXPECT_EQ(messages().texts(), (QStringList{question, question}));
    // Yes writes all of the editor's values, not just the changed name, so Mobile goes back from
    // 999 to 180.
    EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT StuName, Mobile FROM students WHERE StuID = 'sA'"),
              QStringList{"新名字|180"});
    EXPECT_EQ(entries(), (QStringList{"10/李四", "9/张三", "A01/新名字"}));
}

TEST_P(StudentEditorTest, NothingIsFiledUnderAClassDeletedMeanwhile)
{
    open();
    clickNode("ad2");
    bool stillOpen = false;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); },
                                   [&](QDialog& dialog) {
                                       // Students of a department without classes are filed under
                                       // the department's own row in Classes, so deleting d2 takes
                                       // away the place the new student was meant for.
                                       qmtest::execute(settings(), "DELETE FROM Classes WHERE ClassID = 'd2'");
                                       setBox(&dialog, "txtStuNo", "N01");
                                       setBox(&dialog, "txtStuName", "新生");
                                       QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                       stillOpen = dialog.isVisible();
                                   }));
    EXPECT_TRUE(stillOpen);
    // The row not found is the class, not a student; the number and name typed above are valid, so
    // nothing else stands in the way.
    EXPECT_EQ(messages().texts(), (QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))}));
    EXPECT_EQ(students(), 5);
    EXPECT_TRUE(entries().isEmpty());
}

TEST_P(StudentEditorTest, TheEntryHighlightedByKeyboardIsTheOneChanged)
{
    open();
    clickNode("ac1");
    clickEntry(0);
    list()->setFocus();
    // The mouse chose student 10 and the key moves on to student 9. An editor that used the last
    // click would open the wrong one.
    QTest::keyClick(list()->viewport(), Qt::Key_Down);
    const Seen seen = run("cmdEdit", {{"txtStuName", "张三丰"}});
    // Read from the box before typing, so it shows which student was loaded.
    EXPECT_EQ(seen.boxes["txtStuNo"], "9");
    EXPECT_FALSE(seen.stillOpen) << "its own unchanged number is not taken";
    EXPECT_TRUE(messages().texts().isEmpty());
    // Checked by id, so the name is known to have reached student 9 and not the one clicked first.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT StuName FROM students WHERE StuID = 's9'").toString(), "张三丰");
    EXPECT_EQ(entries(), (QStringList{"10/李四", "9/张三丰", "A01/王五"}));
}

TEST_P(StudentEditorTest, TheDialogAsShown)
{
    open();
    clickNode("ac1");
    // The checks run inside the dialog callable because the dialog exists only while it is shown.
    EXPECT_TRUE(qmtest::driveModal(
        [&] { press("cmdAdd"); },
        [&](QDialog& dialog) {
            QDialog* d = &dialog;
            EXPECT_EQ(d->windowTitle(), QStringLiteral("编辑学生信息"));
            EXPECT_TRUE(d->isModal());
            for (const char* b : {"cmdOk", "cmdCancel"}) {
                // In a QDialog, Enter presses a default or auto-default button. With both off,
                // Enter in a text box neither saves nor cancels.
                EXPECT_FALSE(child<QPushButton>(d, b)->isDefault()) << b;
                EXPECT_FALSE(child<QPushButton>(d, b)->autoDefault()) << b;
            }
            // The buddy is the box that gets the focus from the label's shortcut, so a wrong
            // pairing would send the user to another field.
            EXPECT_EQ(child<QLabel>(d, "Label1")->buddy(), child<QLineEdit>(d, "txtStuNo"));
            EXPECT_EQ(child<QLabel>(d, "Label4")->buddy(), child<qm::ui::DatePick>(d, "DtBirth"));
            auto* sex = child<qm::ui::DropDown>(d, "CboSex");
            // The order is fixed as well as the count: run() picks 男 by index 0 and 女 by index 1.
            EXPECT_EQ(sex->count(), 2);
            EXPECT_EQ(sex->itemText(0), QStringLiteral("男"));
            EXPECT_EQ(sex->itemText(1), QStringLiteral("女"));
            EXPECT_EQ(child<QPlainTextEdit>(d, "txtMemo")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            // This is QLineEdit's own default, so the box sets no shorter limit that would cut a
            // number while it is typed.
            EXPECT_EQ(child<QLineEdit>(d, "txtStuNo")->maxLength(), 32767);
            // The division gives 562, a lower bound only: the dialog may be wider.
            EXPECT_GE(d->width(), 8430 / 15);
        }));
}

// Running on both backends matters here, since letter case, blanks and null or empty texts are
// where databases tend to differ.
INSTANTIATE_TEST_SUITE_P(Backends, StudentEditorTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
