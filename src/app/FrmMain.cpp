#include "app/FrmMain.h"

#include "app/AboutBox.h"
#include "controls/ChildWindow.h"
#include "controls/Icons.h"
#include "controls/LockKeys.h"
#include "controls/MessageBox.h"
#include "controls/Twips.h"
#include "data/Error.h"
#include "domain/Session.h"
#include "find/QuickFind.h"
#include "find/SessionIndex.h"
#include "session/Guard.h"
#include "session/LoadClassTree.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

// Where a command shows besides its menu.
enum class Tool
{
    None,
    Button,  // a toolbar button of its own
    DropDown // an entry of the 综合管理 button's drop-down; the button itself acts as the first
};

struct Command
{
    const char* name; // the menu entry's object name
    const char* menu; // the menu it is in; empty for a command on the menu bar itself
    const char* caption;
    const char* toolKey; // the toolbar's key for it
    Tool tool = Tool::None;
    const char* image = nullptr; // a toolbar button's picture
};

// Every command of the frame, in menu order; the toolbar follows the same order.
constexpr Command kCommands[] = {
    {"mnu1_1", "mnu1", "班级设置", "Class", Tool::Button, "imgClass"},
    {"mnu1_2", "mnu1", "学生管理", "Student", Tool::Button, "imgStudent"},
    {"mnu1_3", "mnu1", "导入学生…", nullptr},
    {"mnu2_1", "mnu2", "学生奖励管理", "Prize", Tool::DropDown},
    {"mnu2_2", "mnu2", "学生惩罚管理", "Punish", Tool::DropDown},
    {"mnu2_3", "mnu2", "学生考级管理", "Grade", Tool::DropDown},
    {"mnu2_4", "mnu2", "学生测评管理", "Score", Tool::DropDown},
    {"mnu2_6", "mnu2", "测评统计", nullptr},
    {"mnu2_5", "mnu2", "班级档案管理", "Archives", Tool::DropDown},
    {"mnu3", "", "综合查询", "Query", Tool::Button, "imgQuery"},
    {"mnu4_1", "mnu4", "用户设置", nullptr},
    {"mnu4_2", "mnu4", "更改密码", nullptr},
    {"mnu6_1", "mnu6", "数据备份…", nullptr},
    {"mnu6_2", "mnu6", "数据恢复…", nullptr},
    {"mnu6_3", "mnu6", "操作日志", nullptr},
    {"mnu5", "", "退出系统", "Exit", Tool::Button, "imgExit"},
};

// The drop-down button's own key; it acts as the first drop-down command.
const QString kGeneralKey = QStringLiteral("General");

QString commandForKey(const QString& key)
{
    for (const Command& c : kCommands)
        if (c.toolKey && (key == QLatin1String(c.toolKey) || (key == kGeneralKey && c.tool == Tool::DropDown)))
            return QString::fromLatin1(c.name);
    return {};
}

} // namespace

FrmMain::FrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Quillmere"));
    resize(qm::ui::twips(11205), qm::ui::twips(6840));
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    m_mdi->setAccessibleName(QStringLiteral("工作区"));
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    // A window that cannot shrink to a very small work area (a large scale factor on a
    // small screen) can still be scrolled into view.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    buildMenus();
    qm::app::addHelpMenu(*this);
    buildToolbar();
    buildStatusBar();
    updateEnabled();
    refreshUserPanel();
    connect(&qm::session::events(), &qm::session::Events::curUserNameChanged, this, &FrmMain::refreshUserPanel);
    qApp->installEventFilter(this);
}

FrmMain::~FrmMain()
{
    qApp->removeEventFilter(this);
}

void FrmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    const QList<QPair<QString, QString>> menus = {
        {QStringLiteral("mnu1"), QStringLiteral("基本信息(&B)")},
        {QStringLiteral("mnu2"), QStringLiteral("综合管理(&G)")},
        {QStringLiteral("mnu3"), QString()},
        {QStringLiteral("mnu4"), QStringLiteral("用户管理(&U)")},
        {QStringLiteral("mnu6"), QStringLiteral("系统(&S)")},
        {QStringLiteral("mnu5"), QString()},
    };
    // Alt and a letter reach the menus and the two commands on the bar itself.
    const QHash<QString, QString> barMnemonics = {{QStringLiteral("mnu3"), QStringLiteral("(&Q)")},
                                                  {QStringLiteral("mnu5"), QStringLiteral("(&X)")}};
    for (const auto& [menuName, menuCaption] : menus) {
        if (menuCaption.isEmpty()) {
            // A command on the menu bar itself.
            for (const Command& c : kCommands) {
                if (menuName == QLatin1String(c.name)) {
                    QAction* a = bar->addAction(QString::fromUtf8(c.caption) + barMnemonics.value(menuName));
                    a->setObjectName(menuName);
                    m_actions.insert(menuName, a);
                    connect(a, &QAction::triggered, this, [this, name = QString(menuName)] { runCommand(name); });
                }
            }
            continue;
        }
        QMenu* menu = bar->addMenu(menuCaption);
        menu->setObjectName(menuName);
        for (const Command& c : kCommands) {
            if (menuName != QLatin1String(c.menu))
                continue;
            const QString name = QString::fromLatin1(c.name);
            QAction* a = menu->addAction(QString::fromUtf8(c.caption));
            a->setObjectName(name);
            m_actions.insert(name, a);
            connect(a, &QAction::triggered, this, [this, name] { runCommand(name); });
        }
    }
}

void FrmMain::buildToolbar()
{
    QToolBar* tb = addToolBar(QStringLiteral("工具栏"));
    tb->setObjectName(QStringLiteral("Toolbar1"));
    tb->setMovable(false);
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tb->setIconSize(QSize(32, 32));
    const auto addToolAction = [this](QObject* owner, const QString& key, const QIcon& icon, const QString& caption) {
        auto* a = new QAction(icon, caption, owner);
        a->setObjectName(QStringLiteral("tb") + key);
        a->setProperty("key", key);
        connect(a, &QAction::triggered, this, [this, key] { runToolbarKey(key); });
        m_toolbarActions.insert(key, a);
        return a;
    };
    QMenu* dropDown = nullptr;
    for (const Command& c : kCommands) {
        if (c.tool == Tool::Button) {
            tb->addAction(addToolAction(tb, QString::fromLatin1(c.toolKey), qm::ui::icon(QString::fromLatin1(c.image)),
                                        QString::fromUtf8(c.caption)));
            continue;
        }
        if (c.tool != Tool::DropDown)
            continue;
        if (!dropDown) {
            // The button itself acts as the first entry; its arrow offers them all.
            auto* button = new QToolButton(tb);
            button->setObjectName(QStringLiteral("tbGeneralButton"));
            button->setDefaultAction(
                addToolAction(tb, kGeneralKey, qm::ui::icon(QStringLiteral("imgGeneral")), QStringLiteral("综合管理")));
            button->setPopupMode(QToolButton::MenuButtonPopup);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIconSize(tb->iconSize());
            dropDown = new QMenu(button);
            dropDown->setObjectName(QStringLiteral("tbGeneralMenu"));
            button->setMenu(dropDown);
            m_generalButton = button;
            tb->addWidget(button);
        }
        dropDown->addAction(
            addToolAction(dropDown, QString::fromLatin1(c.toolKey), QIcon(), QString::fromUtf8(c.caption)));
    }
    // 快速查找 at the end of the toolbar, reached with Ctrl+F from every window.
    tb->addSeparator();
    m_quickFind = new qm::ui::QuickFind(tb);
    tb->addWidget(m_quickFind);
    connect(m_quickFind, &qm::ui::QuickFind::studentChosen, this, &FrmMain::openStudent);
    auto* findAction = new QAction(QStringLiteral("快速查找"), this);
    findAction->setObjectName(QStringLiteral("actQuickFind"));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(findAction, &QAction::triggered, m_quickFind, &qm::ui::QuickFind::activate);
    addAction(findAction);
}

void FrmMain::openStudent(const QString& stuId)
{
    qm::ui::guard(this, [&] {
        const std::optional<QString> classId = qm::find::currentClassOf(qm::session::Conn(), stuId);
        if (!classId) {
            qm::find::SessionIndex::instance().markStale();
            throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("student %1 is gone").arg(stuId));
        }
        const QString command = QStringLiteral("mnu1_2");
        runCommand(command);
        QMdiSubWindow* sub = childWindow(command);
        if (sub && m_showStudent)
            m_showStudent(sub->widget(), *classId, stuId);
    });
}

void FrmMain::buildStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    sb->setSizeGripEnabled(false);
    const struct
    {
        const char* key;
        int width;
    } panels[] = {{"project", 7056}, {"user", 4410},   {"caps", 1411}, {"num", 1411},
                  {"insert", 1411},  {"scroll", 1411}, {"date", 2646}};
    for (const auto& p : panels) {
        auto* label = new QLabel(sb);
        const QString key = QString::fromLatin1(p.key);
        label->setObjectName(QStringLiteral("panel_") + key);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (key == QLatin1String("project")) {
            // The project line takes what room is left and gives way first.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        } else {
            label->setFixedWidth(qm::ui::twips(p.width));
        }
        label->setAlignment(key == QLatin1String("project") || key == QLatin1String("user")
                                ? Qt::AlignVCenter | Qt::AlignLeft
                                : Qt::AlignCenter);
        sb->addPermanentWidget(label, key == QLatin1String("project") ? 1 : 0);
        m_panels.insert(key, label);
    }
    m_panels.value(QStringLiteral("project"))
        ->setText(QStringLiteral("Quillmere 学生档案管理系统 · ") + QLatin1String(qm::kClassRootText));
    m_panels.value(QStringLiteral("date"))->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    m_locks = new qm::ui::LockKeys(this);
    connect(m_locks, &qm::ui::LockKeys::changed, this, &FrmMain::refreshLockPanels);
    refreshLockPanels();
}

void FrmMain::refreshUserPanel()
{
    m_panels.value(QStringLiteral("user"))->setText(QStringLiteral("登录用户：") + qm::session::CurUserName);
}

void FrmMain::refreshLockPanels()
{
    // The panel text is dimmed while a lock is off. Insert is this program's own
    // typing mode, followed from the presses it sees.
    const auto show = [this](const char* key, const char* text, bool on) {
        QLabel* l = m_panels.value(QString::fromLatin1(key));
        l->setText(QString::fromLatin1(text));
        l->setEnabled(on);
    };
    using qm::ui::LockKey;
    show("caps", "CAPS", m_locks->isOn(LockKey::Caps));
    show("num", "NUM", m_locks->isOn(LockKey::Num));
    show("insert", "INS", m_insert);
    show("scroll", "SCRL", m_locks->isOn(LockKey::Scroll));
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && watched == QApplication::focusWidget()) {
            const std::optional<qm::ui::LockKey> lock = qm::ui::LockKeys::fromQtKey(key->key());
            if (event->type() == QEvent::KeyRelease) {
                if (lock)
                    m_locks->refresh();
            } else if (lock) {
                m_locks->pressed(*lock);
            } else if (key->key() == Qt::Key_Insert) {
                m_insert = !m_insert;
                refreshLockPanels();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain::registerWindow(const QString& command, WindowFactory factory)
{
    m_factories[command] = std::move(factory);
    updateEnabled();
}

void FrmMain::registerDialog(const QString& command, DialogRunner runner)
{
    m_dialogs[command] = std::move(runner);
    updateEnabled();
}

void FrmMain::registerClosing(DialogRunner runner)
{
    m_closing = std::move(runner);
}

void FrmMain::updateEnabled()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const QString& name = it.key();
        // The exit and the rights-checked user administration are always offered.
        bool available = name == QLatin1String("mnu5") || name == QLatin1String("mnu4_1") ||
                         m_factories.contains(name) || m_dialogs.contains(name);
        // 操作日志 is for the administrator alone; others see it disabled.
        if (name == QLatin1String("mnu6_3"))
            available = available && qm::session::isAdministrator();
        it.value()->setEnabled(available);
    }
    bool anyInDropDown = false;
    for (auto it = m_toolbarActions.cbegin(); it != m_toolbarActions.cend(); ++it) {
        const QAction* command = m_actions.value(commandForKey(it.key()));
        const bool enabled = command && command->isEnabled();
        it.value()->setEnabled(enabled);
        if (enabled && m_generalButton && it.value()->parent() == m_generalButton->menu())
            anyInDropDown = true;
    }
    // The drop-down stays usable while any of its windows exists.
    if (m_generalButton)
        m_generalButton->setEnabled(anyInDropDown);
}

void FrmMain::runToolbarKey(const QString& key)
{
    const QString command = commandForKey(key);
    if (!command.isEmpty())
        runCommand(command); // an unknown key does nothing
}

void FrmMain::runCommand(const QString& command)
{
    QAction* a = m_actions.value(command);
    if (!a || !a->isEnabled())
        return;
    if (command == QLatin1String("mnu5")) {
        close();
        return;
    }
    if (command == QLatin1String("mnu4_1")) {
        openUserAdministration();
        return;
    }
    if (m_dialogs.contains(command)) {
        const DialogRunner runner = m_dialogs.value(command);
        qm::ui::guard(this, [&] { runner(this); });
        return;
    }
    openChild(command);
}

void FrmMain::openUserAdministration()
{
    if (!qm::session::isAdministrator()) {
        qm::ui::notice(this, QStringLiteral("您无权执行该项操作"));
        return;
    }
    openChild(QStringLiteral("mnu4_1"));
}

QMdiSubWindow* FrmMain::childWindow(const QString& command) const
{
    return m_children.value(command).data();
}

void FrmMain::openChild(const QString& command)
{
    if (QMdiSubWindow* open = childWindow(command)) {
        // Already open: only brought to the front, nothing is reloaded.
        open->showNormal();
        open->raise();
        m_mdi->setActiveSubWindow(open);
        return;
    }
    const WindowFactory factory = m_factories.value(command);
    if (!factory)
        return;
    qm::ui::guard(this, [&] {
        QWidget* content = factory();
        if (!content)
            return;
        // Child windows: no minimise or maximise button; at the top-left corner at their
        // designed size, or where this user left them last, always inside the work area.
        auto* sub = new QMdiSubWindow;
        sub->setObjectName(content->objectName() + QStringLiteral("_window"));
        sub->setWidget(content);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint);
        sub->setWindowTitle(content->windowTitle());
        sub->setWindowIcon(content->windowIcon());
        m_mdi->addSubWindow(sub);
        qm::ui::placeChildWindow(
            sub, m_mdi, QStringLiteral("places/%1/%2").arg(qm::session::CurUserNo.toUpper(), content->objectName()));
        m_children.insert(command, sub);
        sub->show();
        m_mdi->setActiveSubWindow(sub);
    });
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    // Every child window is closed first, each running its own closing handler.
    m_mdi->closeAllSubWindows();
    if (!qm::ui::ask(this, QStringLiteral("确实要退出“Quillmere”吗？"))) {
        event->ignore();
        return;
    }
    event->ignore();
    // Work of the normal close (the automatic backup); it shows its own failures and
    // never keeps the program from ending.
    if (m_closing) {
        try {
            m_closing(this);
        } catch (...) {
        }
    }
    qm::session::shutdown();
}
