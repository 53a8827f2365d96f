// The desktop rules every child window shares, through the real frame offscreen:
// a key pressed in an open drop-down list or calendar belongs to that popup, every
// window fits a small screen and can be enlarged, and the frame remembers where
// each user left each window.
#include "app/FrmMain.h"
#include "app/Startup.h"
#include "controls/ChildWindow.h"
#include "controls/DatePick.h"
#include "controls/DesktopSettings.h"
#include "controls/DropDown.h"
#include "controls/RecordGrid.h"
#include "controls/Twips.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "support/College.h"
#include "support/WindowTest.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <functional>

using qmtest::child;
using qmtest::Db;

namespace {

// The smallest screen a window must fit: 1280×720 logical pixels, which is also what
// a 1920×1080 screen offers at 150 % (QT_SCALE_FACTOR scales fonts and sizes alike).
// A desktop panel and the frame's own title bar take about 60 of its height.
const QSize kSmallFrame(1280, 660);

class DesktopTest : public qmtest::CollegeSessionTest
{
protected:
    void fill(qmtest::College& college) override
    {
        college.insert("Users", {{"UserNo", "u1"}, {"UserName", "张老师"}, {"UserPwd", "x"}});
    }

    void SetUp() override
    {
        CollegeSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qm::ui::desktopSettings()->clear();
        qm::session::CurUserNo = QStringLiteral("Admin");
        m_frame = std::make_unique<FrmMain>();
        qm::app::registerCommands(*m_frame);
        m_frame->resize(kSmallFrame);
        m_frame->show();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    }

    void TearDown() override
    {
        m_frame.reset();
        qm::ui::desktopSettings()->clear();
        CollegeSessionTest::TearDown();
    }

    QMdiSubWindow* open(const char* command)
    {
        m_frame->findChild<QAction*>(QString::fromLatin1(command))->trigger();
        return m_frame->childWindow(QString::fromLatin1(command));
    }

    static void releaseClosed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A key pressed where the keyboard sends it: to an open popup's focus (or the
    // popup itself), otherwise to the focus widget.
    static void pressKey(Qt::Key key)
    {
        QWidget* target = QApplication::activePopupWidget();
        if (target && target->focusWidget())
            target = target->focusWidget();
        if (!target)
            target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }

    std::unique_ptr<FrmMain> m_frame;
};

// Opens the popup of a drop-down list or a date picker.
void openPopup(QWidget* control)
{
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        list->setFocus();
        list->showPopup();
        return;
    }
    auto* pick = qobject_cast<qm::ui::DatePick*>(control);
    ASSERT_NE(pick, nullptr);
    pick->setDate(QDate(2004, 5, 6));
    QDateEdit* edit = pick->dateEdit();
    edit->setFocus();
    // A click on its arrow opens the calendar of a date edit.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 6, edit->height() / 2));
}

TEST_P(DesktopTest, EscInAnOpenPopupClosesThePopupOnlyAndPressedAgainActsOnTheWindow)
{
    const struct
    {
        const char* command;
        int tab; // the query window's tab to show first, -1: none
        const char* control;
        bool escCloses;    // false: Esc runs the query (the count shows it), the window stays
        const char* found; // the count the query shows
    } cases[] = {
        {"mnu2_4", -1, "CboYear1", true, ""},  {"mnu2_4", -1, "CboTerm", true, ""},
        {"mnu3", 6, "CboYear1", false, "5"},   {"mnu3", -1, "CboQSex", false, "5"},
        {"mnu3", -1, "DtQBirth1", false, "1"}, // born from 2004-05-06 on: 王五 alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.control);
        QMdiSubWindow* sub = open(c.command);
        ASSERT_NE(sub, nullptr);
        QWidget* window = sub->widget();
        if (c.tab >= 0) {
            child<QTabWidget>(window, "SSTab1")->setCurrentIndex(c.tab);
            child<QRadioButton>(window, "Option2")->click(); // the term's boxes open for choice
        }
        QApplication::processEvents();
        QWidget* control = child<QWidget>(window, c.control);
        ASSERT_NE(control, nullptr);
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        openPopup(control);
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the popup opened";

        pressKey(Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "Esc closes the popup";
        releaseClosed();
        ASSERT_EQ(m_frame->childWindow(c.command), sub) << "and leaves the window open";
        if (!c.escCloses) {
            EXPECT_EQ(child<QLabel>(window, "Lab_StuCount")->text(), "0") << "no query ran";
        }

        // The offscreen platform has no window manager to hand the activation back to the
        // frame once the popup is gone, as a desktop does.
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        if (!window->isAncestorOf(QApplication::focusWidget()))
            control->setFocus();
        pressKey(Qt::Key_Escape);
        releaseClosed();
        if (c.escCloses) {
            EXPECT_EQ(m_frame->childWindow(c.command), nullptr) << "pressed again, Esc closes the window";
        } else {
            EXPECT_EQ(m_frame->childWindow(c.command), sub);
            QCoreApplication::processEvents(); // the count follows the first screen
            EXPECT_EQ(child<QLabel>(window, "Lab_StuCount")->text(), c.found) << "pressed again, Esc runs the query";
            sub->close();
            releaseClosed();
        }
    }
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(DesktopTest, EnterInAnOpenDropDownPicksTheEntryAndPressesNothing)
{
    QMdiSubWindow* sub = open("mnu2_4");
    ASSERT_NE(sub, nullptr);
    auto* year = child<qm::ui::DropDown>(sub->widget(), "CboYear1");
    openPopup(year);
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    if (year->count() > 12) {
        const int rowHeight = year->view()->sizeHintForRow(0);
        EXPECT_LE(year->view()->height(), 13 * rowHeight) << "about twelve entries at a time";
    }
    const int before = year->currentIndex();
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(year->currentIndex(), before + 1);
    releaseClosed();
    EXPECT_EQ(m_frame->childWindow("mnu2_4"), sub);
    EXPECT_TRUE(messages().texts().isEmpty());
}

// Every child window's smallest size fits the work area of a maximised frame on the
// small screen; it opens inside that area with nothing cut off (its size is at least
// what its layout needs), and it may be enlarged.
TEST_P(DesktopTest, EveryWindowFitsASmallScreenAndCanBeEnlarged)
{
    const QSize room = m_frame->mdiArea()->viewport()->size();
    ASSERT_LE(room.height(), kSmallFrame.height());
    for (const char* command :
         {"mnu1_1", "mnu1_2", "mnu1_3", "mnu2_1", "mnu2_2", "mnu2_3", "mnu2_4", "mnu2_5", "mnu3", "mnu4_1"}) {
        SCOPED_TRACE(command);
        QMdiSubWindow* sub = open(command);
        ASSERT_NE(sub, nullptr);
        const QSize least = sub->minimumSizeHint().expandedTo(sub->minimumSize());
        EXPECT_LE(least.width(), room.width());
        EXPECT_LE(least.height(), room.height());
        EXPECT_TRUE(QRect(QPoint(0, 0), room).contains(sub->geometry())) << "opens inside the work area";
        EXPECT_GE(sub->width(), least.width());
        EXPECT_GE(sub->height(), least.height());
        EXPECT_GT(sub->maximumWidth(), sub->width()) << "can be enlarged";
        EXPECT_GT(sub->maximumHeight(), sub->height());
        sub->close();
        releaseClosed();
    }
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(DesktopTest, TheFrameRemembersWhereEachUserLeftAWindow)
{
    m_frame->resize(1600, 1000);
    QMdiSubWindow* sub = open("mnu2_1");
    ASSERT_NE(sub, nullptr);
    const QSize designed = qm::ui::designedOuterSize(sub->widget());
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
    EXPECT_EQ(sub->size(), designed.expandedTo(sub->minimumSizeHint())) << "opens at its designed size";
    const QRect left(QPoint(40, 30), sub->size() + QSize(100, 80));
    sub->setGeometry(left);
    sub->close();
    releaseClosed();

    sub = open("mnu2_1");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->geometry(), left) << "where the user left it";
    sub->close();
    releaseClosed();

    // Another user opens it at its designed place.
    qm::session::CurUserNo = QStringLiteral("u2");
    sub = open("mnu2_1");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
    sub->close();
    releaseClosed();

    // A remembered place larger than the work area is brought inside it.
    qm::session::CurUserNo = QStringLiteral("Admin");
    m_frame->resize(kSmallFrame);
    sub = open("mnu2_1");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(QRect(QPoint(0, 0), m_frame->mdiArea()->viewport()->size()).contains(sub->geometry()));
}

// The usual keys press the browsers' buttons and show in their tooltips; a double
// click on a grid row changes it; Enter in a query condition runs the query.
TEST_P(DesktopTest, TheUsualKeysPressTheButtonsTheyName)
{
    const struct
    {
        const char* command;
        const char* button;
        const char* keyText;
        std::function<void(QWidget*)> press; // the gesture; an editor opens when `editor` is set
        const char* editor;
    } cases[] = {
        {"mnu4_1", "cmdAdd", "Ctrl+N", [](QWidget* w) { QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier); },
         "FrmUserUpdate"},
        {"mnu4_1", "cmdEdit", "F2", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F2); }, "FrmUserUpdate"},
        {"mnu4_1", "cmdEdit", "F2",
         [](QWidget* w) {
             auto* grid = w->window()->findChild<QAbstractItemView*>("DataGrid1");
             const QRect row = grid->visualRect(grid->model()->index(0, 0));
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row.center());
             QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row.center());
         },
         "FrmUserUpdate"},
        {"mnu1_1", "cmdClose", "Ctrl+W", [](QWidget* w) { QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.button);
        QMdiSubWindow* sub = open(c.command);
        ASSERT_NE(sub, nullptr);
        QWidget* window = sub->widget();
        auto* button = child<QPushButton>(window, c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->toolTip().contains(QString::fromLatin1(c.keyText))) << button->toolTip().toStdString();
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        // The keyboard focus in the window's first list, tree or grid.
        window->findChild<QAbstractItemView*>()->setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(window->isAncestorOf(focus));
        if (c.editor) {
            QString opened;
            qmtest::driveModal([&] { c.press(focus); }, [&](QDialog& d) { opened = d.objectName(); });
            EXPECT_EQ(opened, c.editor);
            sub->close();
        } else {
            c.press(focus);
        }
        releaseClosed();
        EXPECT_EQ(m_frame->childWindow(c.command), nullptr);
    }

    // Enter in a condition of the query window runs the query.
    QMdiSubWindow* sub = open("mnu3");
    ASSERT_NE(sub, nullptr);
    m_frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    auto* name = child<QLineEdit>(sub->widget(), "txtQStuName");
    name->setFocus();
    name->setText(QStringLiteral("李四"));
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents(); // the count follows the first screen
    EXPECT_EQ(child<QLabel>(sub->widget(), "Lab_StuCount")->text(), "1");
    EXPECT_TRUE(messages().texts().isEmpty()) << messages().texts().join("|").toStdString();
}

// Columns open wide enough for their header and for the values on screen, never
// narrower than designed; numbers stand right-aligned.
TEST_P(DesktopTest, GridColumnsShowWholeValuesAndNumbersStandRight)
{
    qm::Recordset rs;
    rs.open(qm::session::Conn(),
            QStringLiteral("SELECT '2024-04-08' AS D, '15058143377' AS P, 87.8 AS T, 'x' AS W, 42 AS N"));
    qm::ui::RecordGrid grid;
    grid.setColumns({{"日期", "D", 300},
                     {"移动电话", "P", 300},
                     {"总分", "T", 300},
                     {"很长的一个列标题", "W", 300},
                     {"宽", "N", 3000}});
    grid.bind(&rs);
    grid.resize(900, 300);
    grid.show();
    const QFontMetrics fm = grid.fontMetrics();
    const struct
    {
        int column;
        QString whole; // what must fit: the value or the header
    } cases[] = {
        {0, "2024-04-08"},
        {1, "15058143377"},
        {2, "87.8"},
        {3, "很长的一个列标题"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_GE(grid.columnWidth(c.column), fm.horizontalAdvance(c.whole) + 4);
        EXPECT_GE(grid.columnWidth(c.column), qm::ui::twips(300));
    }
    EXPECT_EQ(grid.columnWidth(4), qm::ui::twips(3000)) << "a designed width wider than needed stays";

    const struct
    {
        QVariant value;
        Qt::Alignment alignment;
    } alignments[] = {
        {42, Qt::AlignRight | Qt::AlignVCenter},
        {87.8, Qt::AlignRight | Qt::AlignVCenter},
        {qlonglong(15058143377), Qt::AlignRight | Qt::AlignVCenter},
        {QStringLiteral("2024-04-08"), Qt::AlignLeft | Qt::AlignVCenter},
        {QVariant(), Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const auto& a : alignments)
        EXPECT_EQ(qm::ui::RecordGrid::alignmentFor(a.value), a.alignment) << a.value.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, DesktopTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
