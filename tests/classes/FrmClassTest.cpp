// 班级设置 and 编辑班级 driven offscreen on each backend: add, rename and delete with
// their notices, the tree that follows what was stored, the pictures that switch,
// and Classes read back independently. The rules themselves (names, blockers, what
// another user did meanwhile) are checked on the store in ClassStoreTest.
#include "classes/FrmClass.h"
#include "classes/FrmClassUpdate.h"
#include "controls/KeyedTree.h"
#include "data/Error.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "support/ClassTreeTesting.h"
#include "support/WindowTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <memory>

using qm::ui::Answer;
using qmtest::child;
using qmtest::Db;

namespace {

const QString kBlank = QStringLiteral("请输入院系或班级");

// The ClassID of a node key ("a" followed by the ClassID).
QString idOf(const QString& key)
{
    // "ad1" gives "d1", and the root "a0" gives "0", the UpperID that departments carry, so a
    // parent's key can be checked against UpperID even when the parent is the root.
    return key.mid(1);
}

// The rows every case starts from:
//   计算机系 (d1): 软件2301 (c1), 网络2301 (c2, has a student)
//   Software Dept (d2): no classes
//   外语系 (d3): 英语2301 (c3)
// and an archive filed under 软件2301.
class FrmClassTest : public qmtest::SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so the
        // fixture has to stop here itself or the inserts would run without a prepared database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each row is ClassID, ClassName, UpperID. An UpperID of "0" puts the entry directly under
        // the root.
        qmtest::insertClasses(settings(), {{"d1", "计算机系", "0"},
                                           {"c1", "软件2301", "d1"},
                                           {"c2", "网络2301", "d1"},
                                           {"d2", "Software Dept", "0"},
                                           {"d3", "外语系", "0"},
                                           {"c3", "英语2301", "d3"}});
        // The student makes c2 undeletable, while the archive does not protect c1. The Delete test
        // relies on both.
        qmtest::College(settings())
            .student("s1", "c2", "2023001", "张三")
            .insert("Archives", {{"ID", "r1"}, {"ClassID", "c1"}, {"ArcNo", "DA001"}, {"ArcName", "入学名册"}});
    }

    // Loads a new window over whatever is stored at that moment. Assigning m_window destroys the
    // window of the previous case, so m_tree has to be fetched again and older tree pointers must
    // not be kept. Everything that clicks needs this call first.
    void open()
    {
        m_window = std::make_unique<FrmClass>();
        m_window->show();
        m_tree = child<qm::ui::KeyedTree>(m_window.get(), "TreeView1");
    }

    void click(const char* button) { QTest::mouseClick(child<QPushButton>(m_window.get(), button), Qt::LeftButton); }

    struct EditorRun
    {
        // False when no dialog appeared. The other members then keep their defaults, because the
        // code that fills them never ran.
        bool opened = false;
        QString upperClass; // lblUpperClass as the dialog opened
        // Empty for an addition, the stored name for a rename.
        QString initialText;
        bool stayedOpen = false; // still open after 确定
    };

    // Selects `key`, presses `button` (cmdAdd or cmdEdit) and, in the editor, types
    // `name` over the text and presses 确定.
    EditorRun edit(const QString& key, const char* button, const QString& name)
    {
        EditorRun run;
        // The buttons act on the selected node, so the selection has to be made before the button
        // is pressed.
        qmtest::clickNode(*m_tree, key);
        run.opened = qmtest::driveModal([&] { click(button); },
                                        [&](QDialog& dialog) {
                                            auto* text = child<QLineEdit>(&dialog, "txtClass");
                                            // The label and the initial text are read before
                                            // setText replaces the content, otherwise initialText
                                            // would just repeat the name typed.
                                            run.upperClass = child<QLabel>(&dialog, "lblUpperClass")->text();
                                            run.initialText = text->text();
                                            text->setText(name);
                                            QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                            // Read straight after the click, while the dialog
                                            // still exists. This is how a refused name (still
                                            // open) is told from an accepted one (closed).
                                            run.stayedOpen = dialog.isVisible();
                                        });
        return run;
    }

    // Classes as another user reads it: ClassID -> (ClassName, UpperID).
    QMap<QString, QPair<QString, QString>> classes()
    {
        // QMap keeps the IDs sorted, so keys() can be compared with a fixed list, and comparing
        // two whole maps reveals a changed name or parent as well as a changed row count.
        QMap<QString, QPair<QString, QString>> out;
        for (const QVariantList& r : qmtest::rows(settings(), "SELECT ClassID, ClassName, UpperID FROM Classes"))
            out.insert(r.at(0).toString(), {r.at(1).toString(), r.at(2).toString()});
        return out;
    }

    // Owns the window and, through it, the tree that m_tree points to.
    std::unique_ptr<FrmClass> m_window;
    qm::ui::KeyedTree* m_tree = nullptr;
};

TEST_P(FrmClassTest, TheWindowAsOpened)
{
    open();
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("班级设置"));
    EXPECT_EQ(m_tree->accessibleName(), QStringLiteral("班级树"));
    EXPECT_EQ(m_tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    QStringList captions;
    for (const char* b : {"cmdAdd", "cmdEdit", "cmdDel", "cmdClose"})
        captions << child<QPushButton>(m_window.get(), b)->text();
    EXPECT_EQ(captions, (QStringList{"添加", "修改", "删除", "关闭"}));
    EXPECT_TRUE(child<QPushButton>(m_window.get(), "cmdAdd")->isDefault());
    // The root is selected from the start, so 添加 works at once and creates a department.
    EXPECT_EQ(m_tree->selectedKey(), "a0");
    EXPECT_TRUE(m_tree->isNodeExpanded("a0"));
    EXPECT_EQ(m_tree->childCount("a0"), 3);
    // The picture depends on having children, not on the level: d1 and d2 are both departments,
    // but only d1 has classes below it.
    EXPECT_EQ(qmtest::kindOf(*m_tree, "ad1"), "folder");
    EXPECT_EQ(qmtest::kindOf(*m_tree, "ad2"), "file");

    // The editor: caption, labels, buddy, colour, buttons.
    qmtest::driveModal([&] { click("cmdAdd"); },
                       [&](QDialog& dialog) {
                           EXPECT_EQ(dialog.windowTitle(), QStringLiteral("编辑班级"));
                           EXPECT_TRUE(dialog.isModal());
                           EXPECT_EQ(child<QLabel>(&dialog, "Label1")->text(), QStringLiteral("上级分类："));
                           EXPECT_EQ(child<QLabel>(&dialog, "Label2")->text(), QStringLiteral("院系/班级："));
                           EXPECT_EQ(child<QLabel>(&dialog, "Label2")->buddy(), child<QLineEdit>(&dialog, "txtClass"));
                           EXPECT_EQ(child<QLabel>(&dialog, "lblUpperClass")->palette().color(QPalette::WindowText),
                                     QColor(0x80, 0, 0));
                           EXPECT_TRUE(child<QPushButton>(&dialog, "cmdOk")->isDefault());
                           // 取消 writes nothing.
                           child<QLineEdit>(&dialog, "txtClass")->setText("不会保存");
                           // A name was typed first, so a cancel that saved it anyway would show
                           // as a seventh row in the count after the dialog.
                           QTest::mouseClick(child<QPushButton>(&dialog, "cmdCancel"), Qt::LeftButton);
                           EXPECT_FALSE(dialog.isVisible());
                       });
    // Three departments and three classes, exactly the rows from SetUp.
    EXPECT_EQ(classes().size(), 6);
    EXPECT_EQ(m_tree->childCount("a0"), 3);
}

// One row of the Add table. The messages decide which half of the loop body checks it: the refusal
// or the stored result.
struct AddCase
{
    const char* name;
    const char* parent; // node key
    QString typed;
    QStringList messages; // empty: added
};

// The cases share one database and added rows stay for the cases after them, so every expectation
// is relative to counts taken at the start of the same case.
TEST_P(FrmClassTest, Add)
{
    const AddCase cases[] = {
        {"a name of blanks only", "a0", "   ", {kBlank}},
        {"an empty name", "ad1", "", {kBlank}},
        {"ideographic blanks", "a0", "\u3000\u3000", {kBlank}},
        {"a sibling's name", "a0", "计算机系", {"计算机系 已经存在"}},
        {"a sibling's name in other letter case: the notice says what was typed",
         "a0",
         "software dept",
         {"software dept 已经存在"}},
        {"the same name under another parent", "ad3", "软件2301", {}},
        {"blanks around the name are kept", "a0", "  新系  ", {}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded notices outlive a case. Without the clear, texts() would also hold those of
        // earlier cases.
        messages().clear();
        open();
        const auto before = classes();
        const QString parentText = m_tree->nodeText(c.parent);
        const int childrenBefore = m_tree->childCount(c.parent);
        const QString parentKind = qmtest::kindOf(*m_tree, c.parent);
        const EditorRun run = edit(c.parent, "cmdAdd", c.typed);
        ASSERT_TRUE(run.opened);
        // When adding, the upper entry is the selected node itself. When renaming, it is the
        // parent of the selected node.
        EXPECT_EQ(run.upperClass, parentText);
        EXPECT_EQ(run.initialText, QString());
        EXPECT_EQ(messages().texts(), c.messages);
        const auto after = classes();
        // A refusal must leave no trace: the dialog stays for another try, the table is identical,
        // and the parent has neither a new child nor a new picture.
        if (!c.messages.isEmpty()) {
            EXPECT_TRUE(run.stayedOpen);
            EXPECT_EQ(after, before);
            EXPECT_EQ(m_tree->childCount(c.parent), childrenBefore);
            EXPECT_EQ(qmtest::kindOf(*m_tree, c.parent), parentKind);
            continue;
        }
        EXPECT_FALSE(run.stayedOpen);
        ASSERT_EQ(after.size(), before.size() + 1);
        // The ID is generated during the addition, so it is found as the one key missing from the
        // earlier snapshot. The size check above makes sure there is a new row to find.
        QString id;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()))
                id = it.key();
        // A generated ID is exactly 20 decimal digits, unlike the short IDs that the fixture
        // inserts.
        EXPECT_TRUE(QRegularExpression("^\\d{20}$").match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(after.value(id).first, c.typed); // exactly as typed
        // For a new department this compares with "0", for the class under 外语系 with "d3".
        EXPECT_EQ(after.value(id).second, idOf(c.parent));
        // The new node is the last child, a class; its parent is open and a folder (the root stays the root).
        ASSERT_EQ(m_tree->childCount(c.parent), childrenBefore + 1);
        // childKeys follows the order shown in the tree, so the last key is the entry just added.
        EXPECT_EQ(m_tree->childKeys(c.parent).last(), "a" + id);
        EXPECT_EQ(m_tree->nodeText("a" + id), c.typed);
        EXPECT_EQ(qmtest::kindOf(*m_tree, "a" + id), "file");
        EXPECT_TRUE(m_tree->isNodeExpanded(c.parent));
        EXPECT_EQ(qmtest::kindOf(*m_tree, c.parent), QString(c.parent) == "a0" ? "root" : "folder");
        // The selection stays on the parent, not on the new node, so pressing 添加 again adds a
        // sibling.
        EXPECT_EQ(m_tree->selectedKey(), c.parent);
    }
}

TEST_P(FrmClassTest, PicturesSwitchWithTheFirstChildAndTheLast)
{
    open();
    // A class under a class: the class becomes a folder, the new entry goes last.
    edit("ac3", "cmdAdd", "甲组");
    edit("ad3", "cmdAdd", "阿拉伯语2301"); // before 英语2301 in name order, shown after it
    QStringList under = m_tree->childKeys("ad3");
    // Fatal on purpose: first() and last() below must not be called on an empty list.
    ASSERT_EQ(under.size(), 2);
    EXPECT_EQ(under.first(), "ac3");
    EXPECT_EQ(m_tree->nodeText(under.last()), "阿拉伯语2301");
    EXPECT_EQ(qmtest::kindOf(*m_tree, "ac3"), "folder");
    EXPECT_EQ(m_tree->shownImage("ad3"), "imgOpenedFolder"); // selected, open, no selected picture
    // value(0) yields an empty string instead of failing on an empty list, and the next line then
    // ends the test before the key is used.
    const QString group = m_tree->childKeys("ac3").value(0);
    ASSERT_FALSE(group.isEmpty());

    // Deleting that only child: the selection goes to the parent, drawn as a class again.
    qmtest::clickNode(*m_tree, group);
    EXPECT_EQ(m_tree->shownImage(group), "imgSelectedFile");
    // The answer has to be queued before the click, because the question is asked while the click
    // is being handled.
    messages().answerNext(Answer::Yes);
    click("cmdDel");
    EXPECT_FALSE(m_tree->hasNode(group));
    // 甲组 had no sibling to move to. With a next sibling the selection goes there instead, as the
    // Delete test shows.
    EXPECT_EQ(m_tree->selectedKey(), "ac3");
    EXPECT_EQ(qmtest::kindOf(*m_tree, "ac3"), "file");
    EXPECT_EQ(m_tree->shownImage("ac3"), "imgSelectedFile");
    EXPECT_FALSE(classes().contains(idOf(group)));

    // The root's pictures never change.
    edit("a0", "cmdAdd", "新系");
    EXPECT_EQ(qmtest::kindOf(*m_tree, "a0"), "root");
    EXPECT_EQ(m_tree->nodeText(m_tree->childKeys("a0").last()), "新系");
    // Six rows at the start, plus 甲组, 阿拉伯语2301 and 新系, minus the deleted 甲组.
    EXPECT_EQ(classes().size(), 8);
}

// One row of the Rename table. Here the key is the entry being renamed, not its parent.
struct RenameCase
{
    const char* name;
    const char* key;
    QString typed;
    QStringList messages; // empty: renamed
};

TEST_P(FrmClassTest, Rename)
{
    // An entry does not clash with itself: "SOFTWARE dept" is accepted for d2, although Add
    // refuses "software dept" as a new sibling of the same row. Saving the unchanged name also
    // closes the dialog without a notice.
    const RenameCase cases[] = {
        {"a change of letter case only is written", "ad2", "SOFTWARE dept", {}},
        {"a sibling's name is refused", "ac1", "网络2301", {"网络2301 已经存在"}},
        {"a name of blanks only", "ac1", "  ", {kBlank}},
        {"the same name unchanged", "ad3", "外语系", {}},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        open();
        const QString id = idOf(c.key);
        // Taken from the table before the edit, so the initial text is compared with what is
        // stored and not with what the tree shows.
        const QString oldName = classes().value(id).first;
        const EditorRun run = edit(c.key, "cmdEdit", c.typed);
        ASSERT_TRUE(run.opened);
        EXPECT_EQ(run.upperClass, m_tree->nodeText(m_tree->parentKey(c.key)));
        EXPECT_EQ(run.initialText, oldName);
        EXPECT_EQ(messages().texts(), c.messages);
        EXPECT_EQ(run.stayedOpen, !c.messages.isEmpty());
        // A refused rename must leave the old name in both places, the table and the tree node.
        const QString expected = c.messages.isEmpty() ? c.typed : oldName;
        EXPECT_EQ(classes().value(id).first, expected);
        EXPECT_EQ(m_tree->nodeText(c.key), expected);
        EXPECT_EQ(classes().size(), 6);
    }
}

TEST_P(FrmClassTest, TheRootCanBeNeitherRenamedNorDeleted)
{
    open();
    const struct
    {
        const char* button;
        const char* message;
    } cases[] = {{"cmdEdit", "此项不能修改"}, {"cmdDel", "此项不能删除"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        messages().clear();
        qmtest::clickNode(*m_tree, "a0");
        // driveModal returning false shows that neither button opened a dialog, so the empty
        // handler is never needed.
        EXPECT_FALSE(qmtest::driveModal([&] { click(c.button); }, [](QDialog&) {}));
        EXPECT_EQ(messages().texts(), QStringList{c.message});
        // A refusal carries the warning icon. The question before a delete carries the question
        // icon.
        EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Warning);
    }
    EXPECT_EQ(classes().size(), 6);
}

TEST_P(FrmClassTest, AnEntryGivenAChildByAnotherUserIsNotDeleted)
{
    open();
    // The tree still shows c1 without children, so the refusal below can only come from a fresh
    // look at the database.
    qmtest::insertClasses(settings(), {{"x1", "夜校班", "c1"}}); // after the tree was loaded
    qmtest::clickNode(*m_tree, "ac1");
    // This answer should go unused. It is queued so that a wrongly asked question would be
    // confirmed and then show up in the notices and in the missing row.
    messages().answerNext(Answer::Yes);
    click("cmdDel");
    EXPECT_EQ(messages().texts(), QStringList{"当前项中还含有下一级数据，不能删除"});
    EXPECT_TRUE(classes().contains("c1"));
    EXPECT_TRUE(m_tree->hasNode("ac1"));
}

TEST_P(FrmClassTest, WhatAnotherUserFilesUnderAClassWhileItsDeleteIsAskedKeepsIt)
{
    struct Case
    {
        const char* name;
        const char* key;
        // Run by the message recorder while the question is being answered, which places the
        // insert between the check before the question and the delete itself.
        std::function<void()> meanwhile;
        QString notice;
    };
    // The lambdas in the table capture this by reference, so it has to be declared before them and
    // live as long as they do.
    qmtest::College college(settings());
    const Case cases[] = {
        {"a sub-class", "ac1", [&] { college.cls("x1", "夜校班", "c1"); }, "当前项中还含有下一级数据，不能删除"},
        {"a student", "ac3", [&] { college.student("s2", "c3", "2023002", "李四"); },
         "当前班级已在学生表中使用，不能删除"},
    };
    // One window serves both cases, since neither entry is deleted and the second does not depend
    // on the first.
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        qmtest::clickNode(*m_tree, c.key);
        messages().answerNext(Answer::Yes, c.meanwhile);
        click("cmdDel");
        // The question comes first, so the earlier check found nothing in the way. The notice
        // after it shows that the check is made again once the user has said yes.
        EXPECT_EQ(messages().texts(), (QStringList{"确实要删除当前项吗？", c.notice}));
        EXPECT_TRUE(classes().contains(idOf(c.key)));
        EXPECT_TRUE(m_tree->hasNode(c.key));
    }
}

TEST_P(FrmClassTest, RenamingAClassAnotherUserDeleted)
{
    open();
    // The expected text is taken from the error code, so the test follows the standard wording if
    // that is changed.
    const QString gone = qm::standardMessage(int(qm::ErrorCode::RowNotFound));
    // Deleted before the editor opens: it says so and does not open.
    qmtest::execute(settings(), "DELETE FROM Classes WHERE ClassID = ?", {"c1"});
    EXPECT_FALSE(edit("ac1", "cmdEdit", "新名字").opened);
    EXPECT_EQ(messages().texts(), QStringList{gone});
    // Deleted while the editor is open: 确定 says so, writes nothing and keeps the text.
    messages().clear();
    // edit() is not used here, because the row has to vanish between the opening of the dialog and
    // the click on 确定.
    qmtest::clickNode(*m_tree, "ac2");
    QString textAfter;
    EXPECT_TRUE(qmtest::driveModal([&] { click("cmdEdit"); },
                                   [&](QDialog& dialog) {
                                       qmtest::execute(settings(), "DELETE FROM Classes WHERE ClassID = ?", {"c2"});
                                       child<QLineEdit>(&dialog, "txtClass")->setText("新名字");
                                       QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                       EXPECT_TRUE(dialog.isVisible());
                                       textAfter = child<QLineEdit>(&dialog, "txtClass")->text();
                                   }));
    EXPECT_EQ(textAfter, "新名字");
    EXPECT_EQ(messages().texts(), QStringList{gone});
    // The node is not renamed ahead of the database: a failed save leaves its old text.
    EXPECT_NE(m_tree->nodeText("ac2"), "新名字");
    EXPECT_FALSE(classes().contains("c1"));
    // Counting by name catches the new name on any row, including one inserted anew for c2.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT COUNT(*) FROM Classes WHERE ClassName = ?", {"新名字"}).toInt(), 0);
    // The window goes on working.
    edit("ad1", "cmdAdd", "新班");
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT UpperID FROM Classes WHERE ClassName = ?", {"新班"}).toString(), "d1");
}

// One row of the Delete table. selectedAfter is the entry itself when it stays, otherwise its next
// sibling, or its parent when there is none.
struct DeleteCase
{
    const char* name;
    const char* key;
    Answer answer;
    QStringList messages;
    bool deleted;
    const char* selectedAfter;
};

// The order of the cases matters because they share one database. d1 needs its classes for the
// first refusal, and c1 must survive the answer No before a later case deletes it.
TEST_P(FrmClassTest, Delete)
{
    const QString ask = QStringLiteral("确实要删除当前项吗？");
    const DeleteCase cases[] = {
        {"an entry with children", "ad1", Answer::Yes, {"当前项中还含有下一级数据，不能删除"}, false, "ad1"},
        {"a class that a student belongs to", "ac2", Answer::Yes, {"当前班级已在学生表中使用，不能删除"}, false, "ac2"},
        {"answered No", "ac1", Answer::No, {ask}, false, "ac1"},
        {"a class with a next sibling", "ac1", Answer::Yes, {ask}, true, "ac2"},
        {"the last class of a department", "ac3", Answer::Yes, {ask}, true, "ad3"},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        open();
        qmtest::clickNode(*m_tree, c.key);
        // Whether the question appears is derived from the expected messages, not from the answer
        // column, which has no effect in the two refused rows.
        const bool asked = c.messages == QStringList{ask};
        if (asked)
            messages().answerNext(c.answer); // a refusal asks nothing
        click("cmdDel");
        EXPECT_EQ(messages().texts(), c.messages);
        // value(0) gives a default entry if nothing was shown, so a missing notice fails the
        // comparison instead of stopping the run.
        EXPECT_EQ(messages().shown().value(0).icon, asked ? qm::ui::Icon::Question : qm::ui::Icon::Warning);
        EXPECT_EQ(classes().contains(idOf(c.key)), !c.deleted);
        EXPECT_EQ(m_tree->hasNode(c.key), !c.deleted);
        EXPECT_EQ(m_tree->selectedKey(), c.selectedAfter);
    }
    // The department whose last class went is drawn as a class; the archive of a
    // deleted class stays in its table.
    EXPECT_EQ(qmtest::kindOf(*m_tree, "ad3"), "file");
    // m_tree belongs to the window of the last case, where deleting c3 moved the selection to ad3
    // and left it without children.
    EXPECT_EQ(m_tree->shownImage("ad3"), "imgSelectedFile");
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT ClassID FROM Archives WHERE ID = ?", {"r1"}).toString(), "c1");
    // Only c1 and c3 are gone. The list is in ID order because it comes from a QMap.
    EXPECT_EQ(classes().keys(), (QStringList{"c2", "d1", "d2", "d3"}));
}

TEST_P(FrmClassTest, ADatabaseFailureShowsTheStandardMessageAndKeepsTheInput)
{
    open();
    // Done after open() so that the tree is already filled and only later statements fail.
    // classes() reads the same table and cannot be used from here on, so the checks look at the
    // tree and the notices.
    qmtest::execute(settings(), "ALTER TABLE Classes RENAME TO Classes_away");
    const QString standard = qm::standardMessage(int(qm::ErrorCode::StatementFailed));
    QString textAfter;
    const bool opened = qmtest::driveModal([&] { click("cmdAdd"); },
                                           [&](QDialog& dialog) {
                                               child<QLineEdit>(&dialog, "txtClass")->setText("新系");
                                               QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
                                               EXPECT_TRUE(dialog.isVisible());
                                               textAfter = child<QLineEdit>(&dialog, "txtClass")->text();
                                           });
    EXPECT_TRUE(opened);
    EXPECT_EQ(textAfter, "新系");
    // Exactly one message, so opening the editor raised none and the failure appeared only on 确定.
    EXPECT_EQ(messages().texts(), QStringList{standard});
    EXPECT_EQ(m_tree->childCount("a0"), 3);

    // 删除: the checks before the question fail; nothing is asked and the node stays.
    messages().clear();
    qmtest::clickNode(*m_tree, "ac1");
    // Queued so that the check of the notices would reveal a question asked in spite of the
    // failure.
    messages().answerNext(Answer::Yes);
    click("cmdDel");
    EXPECT_EQ(messages().texts(), QStringList{standard});
    EXPECT_TRUE(m_tree->hasNode("ac1"));
    EXPECT_EQ(m_tree->selectedKey(), "ac1");
}

TEST_P(FrmClassTest, KeysOfTheWindow)
{
    open();
    m_window->activateWindow();
    // Focus and key handling depend on an active window, so the test ends here if the window never
    // becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    // Enter in the tree acts as 添加 (the default button).
    m_tree->setFocus();
    // Enter is sent to the tree rather than to the button, and Esc then closes the editor without
    // saving.
    EXPECT_TRUE(qmtest::driveModal([&] { QTest::keyClick(m_tree, Qt::Key_Return); },
                                   [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }));
    EXPECT_EQ(classes().size(), 6);
    // Esc acts as 关闭 (the cancel button).
    QTest::keyClick(m_tree, Qt::Key_Escape);
    EXPECT_FALSE(m_window->isVisible());
}

// Every test above runs once for each backend, and dbName makes the backend part of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, FrmClassTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
