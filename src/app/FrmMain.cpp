#include "FrmMain.h"

#include "Const.h"
#include "Icons.h"
#include "LockKeys.h"
#include "MessageBox.h"
#include "Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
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

struct Command
{
    const char* name;
    const char* menu;
    const char* caption;
};

// Menu commands in menu order. mnu3 and mnu5 sit on the menu bar itself.
constexpr Command kCommands[] = {
    {"mnu1_1", "mnu1", "班级设置"},     {"mnu1_2", "mnu1", "学生管理"},     {"mnu2_1", "mnu2", "学生奖励管理"},
    {"mnu2_2", "mnu2", "学生惩罚管理"}, {"mnu2_3", "mnu2", "学生考级管理"}, {"mnu2_4", "mnu2", "学生测评管理"},
    {"mnu2_5", "mnu2", "班级档案管理"}, {"mnu3", "", "综合查询"},           {"mnu4_1", "mnu4", "用户设置"},
    {"mnu4_2", "mnu4", "更改密码"},     {"mnu5", "", "退出系统"},
};

struct ToolKey
{
    const char* key;
    const char* command;
};

// Toolbar and drop-down keys, and the command each acts as.
constexpr ToolKey kToolKeys[] = {
    {"Class", "mnu1_1"}, {"Student", "mnu1_2"}, {"General", "mnu2_1"}, {"Query", "mnu3"},   {"Exit", "mnu5"},
    {"Prize", "mnu2_1"}, {"Punish", "mnu2_2"},  {"Grade", "mnu2_3"},   {"Score", "mnu2_4"}, {"Archives", "mnu2_5"},
};

QString commandForKey(const QString& key)
{
    for (const ToolKey& k : kToolKeys)
        if (key == QLatin1String(k.key))
            return QString::fromLatin1(k.command);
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
    setCentralWidget(m_mdi);
    buildMenus();
    buildToolbar();
    buildStatusBar();
    updateEnabled();
    refreshUserPanel();
    connect(&Const::events(), &Const::Events::curUserNameChanged, this, &FrmMain::refreshUserPanel);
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
        {QStringLiteral("mnu1"), QStringLiteral("基本信息")},
        {QStringLiteral("mnu2"), QStringLiteral("综合管理")},
        {QStringLiteral("mnu3"), QString()},
        {QStringLiteral("mnu4"), QStringLiteral("用户管理")},
        {QStringLiteral("mnu5"), QString()},
    };
    for (const auto& [menuName, menuCaption] : menus) {
        if (menuCaption.isEmpty()) {
            // A command on the menu bar itself.
            for (const Command& c : kCommands) {
                if (menuName == QLatin1String(c.name)) {
                    QAction* a = bar->addAction(QString::fromUtf8(c.caption));
                    a->setObjectName(menuName);
                    m_actions.insert(menuName, a);
                    connect(a, &QAction::triggered, this, [this, menuName] { runCommand(menuName); });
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
    const struct
    {
        const char* caption;
        const char* key;
        const char* image;
    } buttons[] = {
        {"班级设置", "Class", "imgClass"}, {"学生管理", "Student", "imgStudent"}, {"综合管理", "General", "imgGeneral"},
        {"综合查询", "Query", "imgQuery"}, {"退出系统", "Exit", "imgExit"},
    };
    for (const auto& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        QAction* a = new QAction(qm::ui::icon(QString::fromLatin1(b.image)), QString::fromUtf8(b.caption), tb);
        a->setObjectName(QStringLiteral("tb") + key);
        a->setProperty("key", key);
        connect(a, &QAction::triggered, this, [this, key] { runToolbarKey(key); });
        m_toolbarActions.insert(key, a);
        if (key == QLatin1String("General")) {
            // The button itself acts as the prize window; its arrow offers all five record windows.
            auto* button = new QToolButton(tb);
            button->setObjectName(QStringLiteral("tbGeneralButton"));
            button->setDefaultAction(a);
            button->setPopupMode(QToolButton::MenuButtonPopup);
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setIconSize(tb->iconSize());
            auto* menu = new QMenu(button);
            menu->setObjectName(QStringLiteral("tbGeneralMenu"));
            const struct
            {
                const char* caption;
                const char* key;
            } entries[] = {{"学生奖励管理", "Prize"},
                           {"学生惩罚管理", "Punish"},
                           {"学生考级管理", "Grade"},
                           {"学生测评管理", "Score"},
                           {"班级档案管理", "Archives"}};
            for (const auto& e : entries) {
                const QString entryKey = QString::fromLatin1(e.key);
                QAction* ea = menu->addAction(QString::fromUtf8(e.caption));
                ea->setObjectName(QStringLiteral("tb") + entryKey);
                ea->setProperty("key", entryKey);
                connect(ea, &QAction::triggered, this, [this, entryKey] { runToolbarKey(entryKey); });
                m_toolbarActions.insert(entryKey, ea);
            }
            button->setMenu(menu);
            m_generalButton = button;
            tb->addWidget(button);
        } else {
            tb->addAction(a);
        }
    }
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
    m_panels.value(QStringLiteral("project"))->setText(QStringLiteral("Quillmere 学生档案管理系统 · Fernhollow"));
    m_panels.value(QStringLiteral("date"))->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    m_locks = new qm::ui::LockKeys(this);
    connect(m_locks, &qm::ui::LockKeys::changed, this, &FrmMain::refreshLockPanels);
    refreshLockPanels();
}

void FrmMain::refreshUserPanel()
{
    m_panels.value(QStringLiteral("user"))->setText(QStringLiteral("登录用户：") + Const::CurUserName);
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

void FrmMain::updateEnabled()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const QString& name = it.key();
        // The exit and the rights-checked user administration are always offered.
        const bool available = name == QLatin1String("mnu5") || name == QLatin1String("mnu4_1") ||
                               m_factories.contains(name) || m_dialogs.contains(name);
        it.value()->setEnabled(available);
    }
    for (auto it = m_toolbarActions.cbegin(); it != m_toolbarActions.cend(); ++it) {
        const QString command = commandForKey(it.key());
        it.value()->setEnabled(m_actions.value(command) && m_actions.value(command)->isEnabled());
    }
    // The drop-down stays usable while any of its record windows exists.
    if (m_generalButton) {
        bool any = false;
        for (const char* k : {"Prize", "Punish", "Grade", "Score", "Archives"})
            any = any || m_toolbarActions.value(QString::fromLatin1(k))->isEnabled();
        m_generalButton->setEnabled(any);
    }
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
        Const::guard(this, [&] { runner(this); });
        return;
    }
    openChild(command);
}

void FrmMain::openUserAdministration()
{
    if (!Const::isAdministrator()) {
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
    Const::guard(this, [&] {
        QWidget* content = factory();
        if (!content)
            return;
        // Child windows: fixed border, no minimise or maximise button, at the top-left corner.
        auto* sub = new QMdiSubWindow;
        sub->setObjectName(content->objectName() + QStringLiteral("_window"));
        sub->setWidget(content);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint);
        sub->setWindowTitle(content->windowTitle());
        sub->setWindowIcon(content->windowIcon());
        m_mdi->addSubWindow(sub);
        sub->setFixedSize(sub->sizeHint());
        sub->move(0, 0);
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
    Const::shutdown();
}
