/*
 * Holds what one session shares: a connection, an event object and the exit action, each built on
 * first use, and the plain user values. Handlers pass their work to guard, which turns an
 * exception into a message and a false result. At the end of the run, shutdown closes the
 * connection and then calls the exit action.
 */
#include "Const.h"

#include "Connection.h"
#include "Error.h"
#include "Log.h"
#include "MessageBox.h"

#include <cstdlib>

namespace Const {

QString CurUserNo;
QString CurUserName;
int EditMode = 0;

namespace {

std::function<void()>& exitAction()
{
    static std::function<void()> action = [] { std::_Exit(0); };
    return action;
}

} // namespace

qm::Connection& Conn()
{
    // Never destroyed: the shutdown closes it, and a static destructor would run after
    // Qt SQL's own registry is gone.
    static auto* connection = new qm::Connection;
    return *connection;
}

Events& events()
{
    static Events e;
    return e;
}

void setCurUserName(const QString& name)
{
    // Assigned before the signal goes out, so a directly connected slot that reads CurUserName
    // finds the new name.
    CurUserName = name;
    emit events().curUserNameChanged(name);
}

bool isAdminNumber(const QString& userNo)
{
    // Nothing is trimmed: "admin" matches, "admin " does not.
    return userNo.toUpper() == QLatin1String("ADMIN");
}

bool isAdministrator()
{
    return isAdminNumber(CurUserNo);
}

QStringList sexChoices()
{
    return {QStringLiteral("男"), QStringLiteral("女")};
}

void setExitAction(std::function<void()> action)
{
    exitAction() = std::move(action);
}

void shutdown()
{
    qm::log::write(qm::log::Level::Info, QStringLiteral("shutdown"));
    Conn().close();
    // Comes last because the default action ends the process and never returns.
    exitAction()();
}

void showError(QWidget* parent, const qm::Error& error)
{
    qm::ui::notice(parent, error.message());
}

namespace {

void rollBackOwnTransaction(bool callerHadOne)
{
    qm::Connection& c = Conn();
    if (callerHadOne || !c.inTransaction())
        return;
    try {
        c.rollbackTrans();
    } catch (const qm::Error&) {
        // Already logged; the standard message of the first failure is what the user sees.
    }
}

} // namespace

bool guard(QWidget* parent, const std::function<void()>& work)
{
    // Read before work runs; afterwards an open transaction no longer tells who began it.
    const bool callerHadOne = Conn().inTransaction();
    try {
        work();
        return true;
    } catch (const qm::Error& e) {
        rollBackOwnTransaction(callerHadOne);
        showError(parent, e);
    } catch (const std::exception& e) {
        rollBackOwnTransaction(callerHadOne);
        showError(parent, qm::Error(qm::ErrorCode::Unexpected, QString::fromLocal8Bit(e.what())));
    }
    return false;
}

void resetSession()
{
    CurUserNo.clear();
    CurUserName.clear();
    EditMode = 0;
}

} // namespace Const
