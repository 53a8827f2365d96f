// 快速查找 in the main frame offscreen: the drop-down as the user types, Enter and a
// click opening 学生管理 with the student chosen, Ctrl+F from a child window, and a
// student deleted while the drop-down is open.

#include "find/QuickFind.h"
#include "app/FrmMain.h"
#include "app/Startup.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "data/Error.h"
#include "domain/Session.h"
#include "find/SessionIndex.h"
#include "session/ClassStudentPane.h"
#include "students/FrmStudent.h"
#include "support/WindowTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// Fixture that gives a test its own main frame, shown and exposed, on top of the session and data
// the base class sets up. The quick-find index is a single instance that outlives the frame, so it
// is marked stale on the way in and on the way out; otherwise rows read in one test could answer
// the typing of the next. The helpers drive the box by key events and read back its results and
// the student window it opens.
class QuickFindTest : public qmtest::CollegeSessionTest
{
protected:
    void SetUp() override
    {
        qmtest::CollegeSessionTest::SetUp();
        // A failed assertion or a skip in the base SetUp only leaves that function, so it has to
        // be asked for here before a frame is built on a session that may not exist.
        if (HasFatalFailure() || IsSkipped())
            return;
        qm::find::SessionIndex::instance().markStale();
        m_frame = std::make_unique<FrmMain>();
        qm::app::registerCommands(*m_frame);
        m_frame->show();
        // Focus, key events and the visibility of the drop-down are tested below, so the tests
        // wait for a window that is really exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    void TearDown() override
    {
        // The frame and its child windows go before the base class takes down the session they
        // work on.
        m_frame.reset();
        qm::find::SessionIndex::instance().markStale();
        qmtest::CollegeSessionTest::TearDown();
    }

    qm::ui::QuickFind& box() { return *m_frame->quickFind(); }
    QLineEdit& edit() { return *box().lineEdit(); }
    // Replaces the text by key clicks rather than setText, so the box goes through the same events
    // as with a user. Clearing first keeps a second call from appending to the earlier text.
    void type(const QString& text)
    {
        edit().setFocus();
        edit().clear();
        QTest::keyClicks(&edit(), text);
    }
    QStringList shownIds()
    {
        QStringList ids;
        for (int i = 0; i < box().resultCount(); ++i)
            ids.append(box().resultId(i));
        return ids;
    }
    // Null when the window is not open as well as when it holds another widget; the deletion test
    // uses the null to show that nothing was opened.
    FrmStudent* students()
    {
        QMdiSubWindow* sub = m_frame->childWindow(QStringLiteral("mnu1_2"));
        return sub ? qobject_cast<FrmStudent*>(sub->widget()) : nullptr;
    }

    std::unique_ptr<FrmMain> m_frame;
};

TEST_P(QuickFindTest, typingListsTheMatchesAndEnterOpensTheStudent)
{
    // "ZhangS" mixes a whole syllable with an initial. "%" must find nothing here, so it is not
    // taken as a wildcard, and blanks alone count as no query.
    const struct
    {
        const char* typed;
        QStringList ids;
    } cases[] = {
        {"zs", {QStringLiteral("s9")}},
        {"ZhangS", {QStringLiteral("s9")}},
        // 李四 first, then by their parts 赵六 (liu) and 系里的, by 学号
        {"li", {QStringLiteral("s10"), QStringLiteral("sB"), QStringLiteral("sD")}},
        {"A0", {QStringLiteral("sA")}},
        {"%", {}},
        {"  ", {}},
    };
    for (const auto& c : cases) {
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownIds(), c.ids) << c.typed;
        // Without matches the drop-down has to be hidden, not shown empty.
        EXPECT_EQ(box().popup()->isVisible(), !c.ids.isEmpty()) << c.typed;
    }

    type(QStringLiteral("zs"));
    // Enter comes without an arrow key before it, so the match is taken although the user chose no
    // entry.
    QTest::keyClick(&edit(), Qt::Key_Return);
    FrmStudent* w = students();
    ASSERT_NE(w, nullptr);
    // The tree's keys put an "a" before the id, so class c1 is "ac1" and department d1 is "ad1".
    EXPECT_EQ(w->pane().tree().selectedKey(), QStringLiteral("ac1"));
    EXPECT_EQ(w->pane().selectedStudentId(), QStringLiteral("s9"));
    EXPECT_TRUE(w->pane().list().isHighlighted(w->pane().list().currentIndex()));
    EXPECT_EQ(qmtest::child<QLabel>(w, "Lbl_StuName")->text(), QStringLiteral("张三"));
    EXPECT_TRUE(messages().shown().isEmpty()) << messages().last().toStdString();

    // Again, for a student of another class: the same window, brought to the front.
    type(QStringLiteral("zl"));
    ASSERT_EQ(shownIds(), QStringList{QStringLiteral("sB")});
    // Key_Enter is the keypad's key and differs from the Key_Return used above; both must open the
    // student.
    QTest::keyClick(&edit(), Qt::Key_Enter);
    EXPECT_EQ(students(), w);
    EXPECT_EQ(w->pane().tree().selectedKey(), QStringLiteral("ac2"));
    EXPECT_EQ(w->pane().selectedStudentId(), QStringLiteral("sB"));
    EXPECT_EQ(m_frame->mdiArea()->activeSubWindow(), m_frame->childWindow(QStringLiteral("mnu1_2")));
}

// A student another user added on another machine is found once the index has
// served its time (here none), without a change told in this session.
TEST_P(QuickFindTest, AnotherMachinesStudentIsFoundOnceTheIndexIsOld)
{
    // This first lookup makes the box read its index before the new row exists, which the next two
    // lookups depend on.
    type(QStringLiteral("wx"));
    EXPECT_TRUE(shownIds().isEmpty());
    qmtest::execute(settings(),
                    "INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('sW', 'c1', 'W01', '吴仙')");
    type(QStringLiteral("wx"));
    EXPECT_TRUE(shownIds().isEmpty()) << "an index under a minute old serves";
    qm::find::SessionIndex& index = qm::find::SessionIndex::instance();
    const qint64 age = index.maxAge();
    // With an age limit of 0 the index counts as too old at the next typing and is read again. The
    // initials of 吴仙 are w and x, so "wx" then finds sW.
    index.setMaxAge(0);
    type(QStringLiteral("wx"));
    // The limit belongs to the shared instance, so it is put back before later tests use it.
    index.setMaxAge(age);
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("sW")});
}

TEST_P(QuickFindTest, aClickOnAnEntryOpensThatStudent)
{
    type(QStringLiteral("li"));
    ASSERT_EQ(box().resultCount(), 3);
    QTreeView* popup = box().popup();
    // Rows count from 0: of s10, sB and sD, row 2 is sD. The rectangle is in viewport coordinates,
    // so the click goes to the viewport.
    const QRect second = popup->visualRect(popup->model()->index(2, 0));
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, second.center());
    FrmStudent* w = students();
    ASSERT_NE(w, nullptr);
    // sD is filed under the department itself, so the tree must select the department's node and
    // not a class.
    EXPECT_EQ(w->pane().tree().selectedKey(), QStringLiteral("ad1"));
    EXPECT_EQ(w->pane().selectedStudentId(), QStringLiteral("sD"));
}

TEST_P(QuickFindTest, aStudentDeletedMeanwhileGetsTheStandardMessage)
{
    type(QStringLiteral("zs"));
    ASSERT_EQ(box().resultCount(), 1);
    // The row goes after the list was filled and without an event, so the drop-down still offers
    // s9 when Enter is pressed.
    qmtest::execute(settings(), QStringLiteral("DELETE FROM students WHERE StuID = ?"), {QStringLiteral("s9")});
    QTest::keyClick(&edit(), Qt::Key_Return);
    EXPECT_EQ(messages().last(), qm::standardMessage(int(qm::ErrorCode::RowNotFound)));
    EXPECT_EQ(students(), nullptr);
    // The index is read again: the student is no longer offered.
    edit().clearFocus();
    // The focus was dropped just before and type() takes it again, so the box is entered anew
    // before the keys arrive.
    type(QStringLiteral("zs"));
    EXPECT_EQ(box().resultCount(), 0);
}

TEST_P(QuickFindTest, studentsChangedInTheProgramAreFoundAtOnce)
{
    type(QStringLiteral("zs"));
    ASSERT_EQ(box().resultCount(), 1);
    qmtest::College(settings())
        .student(QStringLiteral("sN"), QStringLiteral("c2"), QStringLiteral("N01"), QStringLiteral("张森"));
    // The row above was written straight to the database; this event is what tells the index about
    // it, with no wait for its age limit.
    emit qm::session::events().studentsChanged();
    edit().clearFocus();
    type(QStringLiteral("zs"));
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("s9"), QStringLiteral("sN")}));
}

TEST_P(QuickFindTest, ctrlFReachesTheBoxFromAChildWindow)
{
    m_frame->runCommand(QStringLiteral("mnu1_2"));
    FrmStudent* w = students();
    ASSERT_NE(w, nullptr);
    w->pane().list().setFocus();
    // Qt matches a shortcut against the active window, so the frame is made active before the key
    // is sent.
    QApplication::setActiveWindow(m_frame.get());
    edit().setText(QStringLiteral("old"));
    // The key goes to the widget with the focus, inside the child window, and must travel from
    // there to the frame's shortcut.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), &edit());
    // The old text is selected, so the next key typed replaces it.
    EXPECT_EQ(edit().selectedText(), QStringLiteral("old"));
}

TEST_P(QuickFindTest, theQueryWindowOffersTheSameMatchingForTheName)
{
    m_frame->runCommand(QStringLiteral("mnu3"));
    QMdiSubWindow* sub = m_frame->childWindow(QStringLiteral("mnu3"));
    ASSERT_NE(sub, nullptr);
    QWidget* query = sub->widget();
    auto* name = qmtest::child<QLineEdit>(query, "txtQStuName");
    auto* option = qmtest::child<QCheckBox>(query, "chkQNamePinyin");
    auto* run = qmtest::child<QPushButton>(query, "cmdQuery");
    auto* count = qmtest::child<QLabel>(query, "Lab_StuCount");
    ASSERT_TRUE(name && option && run && count);
    EXPECT_FALSE(option->isChecked()); // the contains-match stays the default
    // With the pinyin option "zs" finds one student and "%" none, as a plain character. Without it
    // "zs" finds none, since no name contains those letters. An empty name does not filter, so all
    // 5 are counted.
    const struct
    {
        const char* typed;
        bool pinyin;
        const char* count;
    } cases[] = {
        {"zs", false, "0"}, {"zs", true, "1"}, {"张", false, "1"}, {"li", true, "3"},
        {"li", false, "0"}, {"%", true, "0"},  {"%", false, "5"}, // a typed % stays a wildcard in the plain match
        {"", true, "5"},
    };
    for (const auto& c : cases) {
        name->setText(QString::fromUtf8(c.typed));
        option->setChecked(c.pinyin);
        QTest::mouseClick(run, Qt::LeftButton);
        QCoreApplication::processEvents(); // the count follows the first screen
        EXPECT_EQ(count->text(), QLatin1String(c.count)) << c.typed << " pinyin " << c.pinyin;
    }
    EXPECT_TRUE(messages().shown().isEmpty()) << messages().last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, QuickFindTest, testing::Values(qmtest::Db::SQLite, qmtest::Db::PostgreSQL),
                         qmtest::dbName);

} // namespace
