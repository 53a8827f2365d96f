// The frame's child-window rules with the real 班级设置 window on each backend:
// one instance, brought to the front without reloading, rebuilt after closing,
// gone after the exit question is answered No, and a failed load opens nothing.
#include "app/FrmMain.h"
#include "app/Startup.h"
#include "classes/FrmClass.h"
#include "controls/KeyedTree.h"
#include "controls/MessageBox.h"
#include "controls/Twips.h"
#include "data/Error.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "support/College.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// Runs each case against a real frame with one class "d1" in the table, the user Admin and a plain
// extra window under mnu3. Tree keys are the letter "a" plus the id, so class "d1" appears as node
// "ad1".
class ChildWindowTest : public qmtest::SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be tested here before the table and the frame are touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        addClass("d1", "计算机系");
        qm::session::CurUserNo = QStringLiteral("Admin");
        m_frame = std::make_unique<FrmMain>();
        qm::app::registerCommands(*m_frame);
        // A second child window to stand in front of 班级设置.
        m_frame->registerWindow(QStringLiteral("mnu3"), [] {
            auto* w = new QWidget;
            w->setObjectName(QStringLiteral("Other"));
            return w;
        });
        m_frame->show();
    }

    void TearDown() override
    {
        // The frame goes first, so its windows are destroyed while what the base class set up is
        // still there.
        m_frame.reset();
        SessionTest::TearDown();
    }

    void addClass(const char* id, const char* name)
    {
        qmtest::College(settings()).cls(QString::fromUtf8(id), QString::fromUtf8(name));
    }

    void choose(const char* command) { m_frame->findChild<QAction*>(QString::fromLatin1(command))->trigger(); }

    // Objects released with deleteLater() go only when their event is delivered. No event loop
    // runs between the test's steps, so it is delivered by hand; until then a closed window could
    // still be found among the frame's children.
    static void releaseClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Null when the window is not open, and also when the subwindow holds some other widget; tests
    // assert on it before using tree().
    FrmClass* classWindow() const
    {
        QMdiSubWindow* sub = m_frame->childWindow(QStringLiteral("mnu1_1"));
        return sub ? qobject_cast<FrmClass*>(sub->widget()) : nullptr;
    }

    qm::ui::KeyedTree* tree() const { return child<qm::ui::KeyedTree>(classWindow(), "TreeView1"); }

    std::unique_ptr<FrmMain> m_frame;
};

TEST_P(ChildWindowTest, ChosenTwiceItIsBroughtToTheFrontUnreloaded)
{
    m_frame->resize(1600, 1000); // room for every window's designed size
    choose("mnu1_1");
    QMdiSubWindow* first = m_frame->childWindow("mnu1_1");
    ASSERT_NE(classWindow(), nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("班级设置"));
    EXPECT_EQ(first->pos(), QPoint(0, 0));
    // About the window's outer size in twips; the user may enlarge it.
    EXPECT_NEAR(first->width(), qm::ui::twips(6810), 8);
    // Sizes are compared within 8 pixels, which leaves room for the window frame and rounding.
    EXPECT_NEAR(first->height(), qm::ui::twips(5070), 8);
    EXPECT_GT(first->maximumSize().width(), first->width());
    qm::ui::KeyedTree* firstTree = tree();
    // A selection other than the one a fresh window starts with ("a0", seen below); a reload would
    // lose it.
    firstTree->selectNode("ad1");

    // Written straight to the table, so node "ad2" shows whether the tree was read again: absent
    // after bringing the window forward, present after rebuilding it.
    addClass("d2", "外语系"); // another user adds an entry meanwhile
    choose("mnu3");
    // Makes sure the class window really is behind, or the activation check after the toolbar key
    // would prove nothing.
    EXPECT_NE(m_frame->mdiArea()->activeSubWindow(), first);
    // The toolbar key must lead to the same window as the menu command mnu1_1, not to a second
    // instance.
    m_frame->runToolbarKey("Class");
    EXPECT_EQ(m_frame->childWindow("mnu1_1"), first);
    EXPECT_EQ(m_frame->mdiArea()->activeSubWindow(), first);
    EXPECT_EQ(m_frame->findChildren<FrmClass*>().size(), 1);
    EXPECT_EQ(tree(), firstTree);
    EXPECT_FALSE(firstTree->hasNode("ad2"));
    EXPECT_EQ(firstTree->selectedKey(), "ad1");

    // 关闭 releases it; the next choice builds it afresh from the table.
    QTest::mouseClick(child<QPushButton>(classWindow(), "cmdClose"), Qt::LeftButton);
    releaseClosed();
    EXPECT_EQ(m_frame->childWindow("mnu1_1"), nullptr);
    EXPECT_TRUE(m_frame->findChildren<FrmClass*>().isEmpty());
    choose("mnu1_1");
    ASSERT_NE(classWindow(), nullptr);
    EXPECT_TRUE(tree()->hasNode("ad2"));
    EXPECT_EQ(tree()->selectedKey(), "a0");
    // The extra window from mnu3 was never closed, so it and the rebuilt class window make two.
    EXPECT_EQ(m_frame->mdiArea()->subWindowList().size(), 2);
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(ChildWindowTest, AnsweringNoToTheExitQuestionLeavesTheFrameWithoutItsChildren)
{
    choose("mnu1_1");
    choose("mnu3");
    ASSERT_EQ(m_frame->mdiArea()->subWindowList().size(), 2);
    // The answer is queued before the command, because the question is asked while mnu5 is still
    // being handled.
    messages().answerNext(qm::ui::Answer::No);
    choose("mnu5");
    releaseClosed();
    EXPECT_EQ(messages().texts(), QStringList{QStringLiteral("确实要退出“Quillmere”吗？")});
    // No shutdown was requested and the frame stays visible, yet both children are closed: the
    // answer No spares the frame only.
    EXPECT_EQ(shutdowns(), 0);
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_TRUE(m_frame->mdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(m_frame->findChildren<FrmClass*>().isEmpty());

    addClass("d2", "外语系");
    choose("mnu1_1"); // built afresh
    ASSERT_NE(classWindow(), nullptr);
    EXPECT_TRUE(tree()->hasNode("ad2"));
}

// Triggers each command twice and checks that one window exists, with its title, place and size.
// The windows are left open, so the count at the end covers them all together.
TEST_P(ChildWindowTest, EveryWindowCommandOpensItsWindowOnceAtTheTopLeft)
{
    const struct
    {
        const char* command;
        const char* window;
        const char* title;
        int widthTwips, heightTwips; // the outer size; 0: what the contents need
    } windows[] = {
        {"mnu1_2", "FrmStudent", "学生信息管理", 0, 0},       {"mnu2_1", "FrmPrize", "学生奖励管理", 10275, 6255},
        {"mnu2_2", "FrmPunish", "学生惩罚管理", 10275, 6255}, {"mnu2_3", "FrmGrade", "学生考级管理", 10275, 6255},
        {"mnu2_4", "FrmScore", "学生测评管理", 0, 0},         {"mnu2_5", "FrmArchives", "班级档案管理", 10275, 6255},
        {"mnu4_1", "FrmUser", "系统用户管理", 0, 0},
    };
    m_frame->resize(1600, 1000); // room for every window's designed size
    for (const auto& w : windows) {
        SCOPED_TRACE(w.command);
        QAction* command = m_frame->findChild<QAction*>(QString::fromLatin1(w.command));
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->isEnabled());
        command->trigger();
        command->trigger(); // brought forward, not built twice
        QMdiSubWindow* sub = m_frame->childWindow(QString::fromLatin1(w.command));
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->widget()->objectName(), w.window);
        EXPECT_EQ(sub->windowTitle(), QString::fromUtf8(w.title));
        EXPECT_EQ(sub->pos(), QPoint(0, 0));
        EXPECT_GT(sub->maximumSize().width(), sub->width()) << "can be enlarged";
        // Zero marks a window sized by its contents, for which there is no fixed size to compare.
        if (w.widthTwips) {
            EXPECT_NEAR(sub->width(), qm::ui::twips(w.widthTwips), 8);
            EXPECT_NEAR(sub->height(), qm::ui::twips(w.heightTwips), 8);
        }
        // Searches the whole frame by object name, which would also find a second instance that
        // childWindow() does not return.
        EXPECT_EQ(m_frame->findChildren<QWidget*>(QString::fromLatin1(w.window)).size(), 1);
    }
    // Seven commands triggered twice each must leave seven subwindows, not fourteen.
    EXPECT_EQ(m_frame->mdiArea()->subWindowList().size(), int(std::size(windows)));
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(ChildWindowTest, AFailedLoadShowsTheStandardMessageAndOpensNothing)
{
    // Dropped after the frame is built, so the failure happens when the window loads its classes
    // and not during set-up.
    qmtest::execute(settings(), "DROP TABLE Classes");
    choose("mnu1_1");
    EXPECT_EQ(messages().texts(), QStringList{qm::standardMessage(int(qm::ErrorCode::StatementFailed))});
    // Checks both the frame's lookup by command and the list of subwindows, so neither a stale
    // entry nor an empty window may remain.
    EXPECT_EQ(m_frame->childWindow("mnu1_1"), nullptr);
    EXPECT_TRUE(m_frame->mdiArea()->subWindowList().isEmpty());
}

// Each case runs once per backend, with dbName supplying the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ChildWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
