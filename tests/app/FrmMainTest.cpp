// The main frame offscreen: rights rule, status bar, child windows, toolbar, exit.
#include "app/FrmMain.h"
#include "controls/LockKeys.h"
#include "controls/MessageBox.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <array>
#include <optional>

namespace {

// Drives the main frame through its actions, commands and key presses, then reads back child
// windows, panels and recorded messages. Each test builds its own frame and fills it through
// registerCounted with plain widgets whose builds are counted; a command has to be registered
// before it is run. The session is global, so it is reset before and after every test, and the
// exit action is replaced by a counter so that an exit can be seen without ending the process.
class FrmMainTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qm::session::resetSession();
        // The action keeps a pointer to this fixture, so TearDown has to replace it before the
        // fixture goes away.
        qm::session::setExitAction([this] { ++m_shutdowns; });
    }
    void TearDown() override
    {
        qm::session::resetSession();
        // From here an exit is reported as a failure instead of reaching the counter of a
        // destroyed fixture.
        qm::session::setExitAction([] { ADD_FAILURE() << "unexpected shutdown"; });
    }

    // Registers a stand-in child window for a command and counts how often it is built.
    void registerCounted(FrmMain& frame, const QString& command)
    {
        // The command is captured by value: callers pass literals, whose temporary QString is gone
        // by the time the frame builds the window.
        frame.registerWindow(command, [this, command] {
            // A missing key starts at 0, so the first build gives 1.
            ++m_builds[command];
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("Child_") + command);
            w->setWindowTitle(command);
            w->resize(200, 100);
            return w;
        });
    }

    // Keeps every message of a test; tests that loop over cases clear it so that first() and the
    // counts belong to the current case.
    qmtest::RecordedMessages m_messages;
    // Grows over the whole test and is not reset per case, so ExitQuestionClosesTheChildrenFirst
    // compares differences.
    int m_shutdowns = 0;
    QHash<QString, int> m_builds;
};

// The refused numbers mark the edges of the rule: "Admin2" rules out a prefix match, " Admin"
// rules out trimming, and the empty number stands for nobody logged in.
TEST_F(FrmMainTest, UserAdministrationIsForAdminInAnyLetterCase)
{
    const struct
    {
        const char* userNo;
        bool allowed;
    } cases[] = {{"Admin", true}, {"admin", true}, {"ADMIN", true}, {"Admin2", false}, {"", false}, {" Admin", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userNo);
        m_messages.clear();
        qm::session::CurUserNo = QString::fromUtf8(c.userNo);
        // A fresh frame for each case, so that a window opened for an allowed user cannot still be
        // there for a refused one.
        FrmMain frame;
        registerCounted(frame, "mnu4_1");
        frame.show();
        frame.findChild<QAction*>("mnu4_1")->trigger();
        EXPECT_EQ(frame.childWindow("mnu4_1") != nullptr, c.allowed);
        // The whole list is compared: a refusal gives exactly one message, an allowed command
        // none.
        EXPECT_EQ(m_messages.texts(), c.allowed ? QStringList() : QStringList{"您无权执行该项操作"});
        if (!c.allowed) {
            EXPECT_EQ(m_messages.shown().first().icon, qm::ui::Icon::Warning);
        }
    }
}

// The first name is assigned to the global before the frame exists, so construction has to pick it
// up. The second goes through setCurUserName with the frame open, so the panel has to change
// without a rebuild.
TEST_F(FrmMainTest, StatusBarShowsTheUserAndFollowsARename)
{
    qm::session::CurUserName = QStringLiteral("系统管理员");
    FrmMain frame;
    frame.show();
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Quillmere"));
    EXPECT_EQ(frame.panel("user")->text(), QStringLiteral("登录用户：系统管理员"));
    qm::session::setCurUserName(QStringLiteral("张老师"));
    EXPECT_EQ(frame.panel("user")->text(), QStringLiteral("登录用户：张老师"));
    EXPECT_EQ(frame.findChildren<QLabel*>(QRegularExpression("^panel_")).size(), 7);
}

// The lock panels lit: CAPS, NUM, INS, SCRL.
std::array<bool, 4> lockPanels(const FrmMain& frame)
{
    // Enabled means lit. The order here has to match the columns of the expected arrays in both
    // lock tests.
    return {frame.panel("caps")->isEnabled(), frame.panel("num")->isEnabled(), frame.panel("insert")->isEnabled(),
            frame.panel("scroll")->isEnabled()};
}

// Shows the frame and gives its work area the focus, where key presses land.
QWidget* focusedFrame(FrmMain& frame)
{
    frame.show();
    // focusWidget() reports a widget only while one of the application's windows is active, so the
    // wait has to come before setFocus.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.mdiArea()->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), frame.mdiArea());
    return frame.mdiArea();
}

// The expected states build on each other, so the order of the presses matters. The second Caps
// Lock turns {true, true, false, true} into {false, true, false, true}, and the letter A then
// leaves it as it is.
TEST_F(FrmMainTest, WithoutAKeyboardReaderTheLockPanelsFollowThePresses)
{
    FrmMain frame;
    QWidget* focus = focusedFrame(frame);
    // With nothing to ask, the panels start from an assumption: insert on, the three locks off.
    EXPECT_EQ(lockPanels(frame), (std::array{false, false, true, false}));
    const struct
    {
        Qt::Key key;
        std::array<bool, 4> lit;
    } presses[] = {{Qt::Key_CapsLock, {true, false, true, false}}, {Qt::Key_NumLock, {true, true, true, false}},
                   {Qt::Key_ScrollLock, {true, true, true, true}}, {Qt::Key_Insert, {true, true, false, true}},
                   {Qt::Key_CapsLock, {false, true, false, true}}, {Qt::Key_A, {false, true, false, true}}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.key);
        QTest::keyClick(focus, p.key);
        EXPECT_EQ(lockPanels(frame), p.lit);
    }
}

TEST_F(FrmMainTest, WithAKeyboardReaderTheLockPanelsShowTheKeyboard)
{
    FrmMain frame;
    QWidget* focus = focusedFrame(frame);
    // Three entries, as the reader is asked only for the locks. Insert has no entry and stays lit
    // through the whole test.
    std::array<bool, 3> keyboard{true, false, false};
    // The array is captured by reference, so assigning to it later changes what the next read
    // returns without installing the reader again.
    frame.lockKeys().setReader(
        [&keyboard](qm::ui::LockKey key) -> std::optional<bool> { return keyboard[static_cast<std::size_t>(key)]; });
    EXPECT_EQ(lockPanels(frame), (std::array{true, false, true, false}));

    // Caps Lock switched off while another program had the focus, then on again
    // here: a guess would flip the panel off, the keyboard says on.
    keyboard = {true, false, false};
    // Press and release are sent apart so that the panels are checked after each; keyClick would
    // show only the end state.
    QTest::keyPress(focus, Qt::Key_CapsLock);
    EXPECT_EQ(lockPanels(frame), (std::array{true, false, true, false}));
    QTest::keyRelease(focus, Qt::Key_CapsLock);
    EXPECT_EQ(lockPanels(frame), (std::array{true, false, true, false}));

    // Locks switched elsewhere show on the next poll.
    keyboard = {true, true, true};
    // No key is pressed here. qWaitFor runs the event loop, which gives the poll its turn, until
    // the panels match or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockPanels(frame) == std::array{true, true, true, true}; }));
}

TEST_F(FrmMainTest, EachChildWindowExistsOnceAndIsRebuiltAfterClosing)
{
    FrmMain frame;
    registerCounted(frame, "mnu1_1");
    frame.show();
    frame.runCommand("mnu1_1");
    QMdiSubWindow* first = frame.childWindow("mnu1_1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pos(), QPoint(0, 0));
    frame.runToolbarKey("Class"); // the toolbar button acts as the menu command
    // The same pointer and a build count of 1 show that the second request found the open window
    // and built nothing.
    EXPECT_EQ(frame.childWindow("mnu1_1"), first);
    EXPECT_EQ(m_builds.value("mnu1_1"), 1);
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 1);

    first->close();
    // Deletion on close goes through deleteLater, and no event loop runs here to carry it out, so
    // the pending deletions are delivered by hand before the lookup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.childWindow("mnu1_1"), nullptr);
    frame.runCommand("mnu1_1");
    EXPECT_NE(frame.childWindow("mnu1_1"), nullptr);
    // The count proves the rebuild; a pointer comparison would not, since a new window may get the
    // address of the old one.
    EXPECT_EQ(m_builds.value("mnu1_1"), 2);
}

TEST_F(FrmMainTest, ToolbarKeysAndTheRecordDropDown)
{
    FrmMain frame;
    for (const char* c : {"mnu1_1", "mnu1_2", "mnu2_1", "mnu2_2", "mnu2_3", "mnu2_4", "mnu2_5", "mnu3"})
        registerCounted(frame, c);
    frame.show();
    const struct
    {
        const char* key;
        const char* command;
    } keys[] = {{"Student", "mnu1_2"}, {"General", "mnu2_1"}, {"Query", "mnu3"},   {"Prize", "mnu2_1"},
                {"Punish", "mnu2_2"},  {"Grade", "mnu2_3"},   {"Score", "mnu2_4"}, {"Archives", "mnu2_5"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        frame.runToolbarKey(k.key);
        EXPECT_NE(frame.childWindow(k.command), nullptr);
    }
    frame.runToolbarKey("NoSuchKey"); // does nothing
    // Eight keys give seven windows because General and Prize share mnu2_1. The unknown key adds
    // none, and mnu1_1 is registered but has no key in the table.
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 7);

    auto* general = frame.findChild<QToolButton*>("tbGeneralButton");
    ASSERT_NE(general, nullptr);
    // In this mode the arrow opens the menu while a click on the button itself still runs its own
    // action.
    EXPECT_EQ(general->popupMode(), QToolButton::MenuButtonPopup);
    QStringList entries;
    // Joining text and key compares caption, key and order of the entries in one step.
    for (QAction* a : general->menu()->actions())
        entries << a->text() + "/" + a->property("key").toString();
    EXPECT_EQ(entries, (QStringList{"学生奖励管理/Prize", "学生惩罚管理/Punish", "学生考级管理/Grade",
                                    "学生测评管理/Score", "班级档案管理/Archives"}));
}

TEST_F(FrmMainTest, CommandsWithoutAWindowAreDisabled)
{
    FrmMain frame;
    registerCounted(frame, "mnu1_1");
    EXPECT_TRUE(frame.findChild<QAction*>("mnu1_1")->isEnabled());
    EXPECT_FALSE(frame.findChild<QAction*>("mnu1_2")->isEnabled());
    EXPECT_FALSE(frame.findChild<QAction*>("mnu4_2")->isEnabled());
    // Neither mnu4_1 nor mnu5 is registered here, yet both are enabled: they are exceptions to the
    // rule that a command needs a window.
    EXPECT_TRUE(frame.findChild<QAction*>("mnu4_1")->isEnabled());
    EXPECT_TRUE(frame.findChild<QAction*>("mnu5")->isEnabled());
    // Calling the command directly goes past the disabled action, so runCommand itself has to cope
    // with a command that has no window.
    frame.runCommand("mnu1_2");
    EXPECT_EQ(frame.mdiArea()->subWindowList().size(), 0);
}

TEST_F(FrmMainTest, ExitQuestionClosesTheChildrenFirst)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        m_messages.clear();
        const int before = m_shutdowns;
        FrmMain frame;
        registerCounted(frame, "mnu1_1");
        registerCounted(frame, "mnu1_2");
        frame.show();
        frame.runCommand("mnu1_1");
        frame.runCommand("mnu1_2");
        // The answer is queued before the trigger because the question is asked while trigger()
        // runs.
        m_messages.answerNext(yes ? qm::ui::Answer::Yes : qm::ui::Answer::No);
        frame.findChild<QAction*>("mnu5")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Fatal on a mismatch, since last() and first() below need a recorded message.
        ASSERT_EQ(m_messages.shown().size(), 1);
        EXPECT_EQ(m_messages.last(), QStringLiteral("确实要退出“Quillmere”吗？"));
        EXPECT_EQ(m_messages.shown().first().icon, qm::ui::Icon::Question);
        EXPECT_EQ(m_shutdowns - before, yes ? 1 : 0);
        EXPECT_TRUE(frame.isVisible()); // the shutdown ends the process; the frame never just hides
        // Holds for No as well: the children are closed before the question is asked, and
        // declining does not bring them back.
        EXPECT_TRUE(frame.mdiArea()->subWindowList().isEmpty());
    }
}

} // namespace
