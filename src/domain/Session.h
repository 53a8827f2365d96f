#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace qm {
class Connection;
} // namespace qm

// The values of one run of the program: its connection, who is logged in, and the
// shutdown that ends the run.
namespace qm::session {

// The one connection of the session; every window reads and writes through it.
qm::Connection& Conn();

// Session values, empty at every start.
extern QString CurUserNo;   // the user number exactly as typed at login
extern QString CurUserName; // the user's display name, empty when none is stored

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
    // A student was added, changed or deleted, or a class renamed: lists built from
    // all students (the quick find) are stale.
    void studentsChanged();
};
Events& events();

// Replaces CurUserName and tells the frame.
void setCurUserName(const QString& name);

// The administrator is the user numbered Admin, in any letter case.
bool isAdminNumber(const QString& userNo);
// True when the logged-in user is the administrator.
bool isAdministrator();

// Ends the run: closes Conn, then runs the installed exit action (by default the
// process ends at once, with no further window events).
void shutdown();
void setExitAction(std::function<void()> action);

// Resets the session values (tests and a fresh start).
void resetSession();

} // namespace qm::session
