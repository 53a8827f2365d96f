#include "domain/Session.h"

#include "data/Connection.h"
#include "data/Log.h"

#include <cstdlib>

namespace qm::session {

QString CurUserNo;
QString CurUserName;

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
    CurUserName = name;
    emit events().curUserNameChanged(name);
}

bool isAdminNumber(const QString& userNo)
{
    return userNo.toUpper() == QLatin1String("ADMIN");
}

bool isAdministrator()
{
    return isAdminNumber(CurUserNo);
}

void setExitAction(std::function<void()> action)
{
    exitAction() = std::move(action);
}

void shutdown()
{
    qm::log::write(qm::log::Level::Info, QStringLiteral("shutdown"));
    Conn().close();
    exitAction()();
}

void resetSession()
{
    CurUserNo.clear();
    CurUserName.clear();
}

} // namespace qm::session
