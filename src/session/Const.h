#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace qm {
class Connection;
class Error;
} // namespace qm

// The shared module of the program: session values, shutdown and the failure
// guard that every handler runs its database and file work under.
namespace Const {

// The one connection of the session; every window reads and writes through it.
qm::Connection& Conn();

// Session values, empty at every start.
extern QString CurUserNo;   // the user number exactly as typed at login
extern QString CurUserName; // the user's display name, empty when none is stored
extern int EditMode;        // 0 = the editor adds, 1 = the editor changes

// Signals of the session, so features can tell the frame without knowing it.
class Events final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // CurUserName was replaced (the administrator renamed the user Admin).
    void curUserNameChanged(const QString& name);
    // A login succeeded; the frame should open.
    void loggedIn();
    // Students were added in bulk (the import); open student lists should be read again.
    void studentsImported(int count);
};
Events& events();

// Replaces CurUserName and tells the frame.
void setCurUserName(const QString& name);

// The administrator is the user numbered Admin, in any letter case.
bool isAdminNumber(const QString& userNo);
// True when the logged-in user is the administrator.
bool isAdministrator();

// The choices of every sex box: 男, 女.
QStringList sexChoices();

// Ends the run: closes Conn, then runs the installed exit action (by default the
// process ends at once, with no further window events).
void shutdown();
void setExitAction(std::function<void()> action);

// Runs `work`. A qm::Error (or any other exception) shows the standard message of
// its number in a warning box, once, and the caller's window stays as it was; a
// transaction that `work` began and left open is rolled back, one its caller began
// stays the caller's. Returns true when `work` completed.
bool guard(QWidget* parent, const std::function<void()>& work);

// The same for work that yields a value: the value, or none after a failure.
template <typename Work> auto guarded(QWidget* parent, Work&& work) -> std::optional<decltype(work())>
{
    std::optional<decltype(work())> result;
    guard(parent, [&] { result = work(); });
    return result;
}

// Shows the standard message of an error (warning box).
void showError(QWidget* parent, const qm::Error& error);

// Resets the session values (tests and a fresh start).
void resetSession();

} // namespace Const
