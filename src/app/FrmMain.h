#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QToolButton;

namespace qm::ui {
class LockKeys;
class QuickFind;
} // namespace qm::ui

// The multiple-document frame: menus, toolbar, status bar, the one rights rule
// (user administration is for Admin alone) and at most one instance of each
// child window.
class FrmMain final : public QMainWindow
{
    Q_OBJECT

public:
    // Builds a child window's content; its closing releases it.
    using WindowFactory = std::function<QWidget*()>;
    // Runs a modal dialog (the password change).
    using DialogRunner = std::function<void(QWidget* parent)>;

    explicit FrmMain(QWidget* parent = nullptr);
    ~FrmMain() override;

    // Makes a command available: the child window that `command` opens. Commands
    // without a window stay disabled.
    void registerWindow(const QString& command, WindowFactory factory);
    void registerDialog(const QString& command, DialogRunner runner);
    // Runs at a normal close, after the user confirmed it and before the session ends.
    void registerClosing(DialogRunner runner);
    // Shows a student in the window of 学生管理 once it is open: its content, the
    // student's class and the student. Raises qm::Error.
    using StudentShower = std::function<void(QWidget* content, const QString& classId, const QString& stuId)>;
    void setStudentShower(StudentShower shower) { m_showStudent = std::move(shower); }
    // Opens 学生管理 (or brings it to the front) with the student chosen; a student
    // deleted meanwhile gets the standard message.
    void openStudent(const QString& stuId);
    qm::ui::QuickFind* quickFind() const { return m_quickFind; }

    // Runs a command by its menu name (mnu1_1 ... mnu5) or toolbar key.
    void runCommand(const QString& command);
    void runToolbarKey(const QString& key);

    // The open child window of a command, if any.
    QMdiSubWindow* childWindow(const QString& command) const;
    QMdiArea* mdiArea() const { return m_mdi; }
    QLabel* panel(const QString& key) const { return m_panels.value(key); }
    // The lock states the CAPS, NUM and SCRL panels show.
    qm::ui::LockKeys& lockKeys() const { return *m_locks; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void refreshUserPanel();
    void refreshLockPanels();
    void openChild(const QString& command);
    void openUserAdministration();
    void updateEnabled();

    QMdiArea* m_mdi = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<QString, WindowFactory> m_factories;
    QHash<QString, DialogRunner> m_dialogs;
    DialogRunner m_closing;
    QHash<QString, QPointer<QMdiSubWindow>> m_children;
    QHash<QString, QLabel*> m_panels;
    QToolButton* m_generalButton = nullptr;
    QHash<QString, QAction*> m_toolbarActions;
    bool m_insert = true;
    qm::ui::LockKeys* m_locks = nullptr;
    qm::ui::QuickFind* m_quickFind = nullptr;
    StudentShower m_showStudent;
};
