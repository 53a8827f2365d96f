/*
 * Runs a window's work and reports by its result whether it completed. On an exception, a
 * transaction the work left open is rolled back before any message appears, so it does not stay
 * open while the user reads.
 */
#include "session/Guard.h"

#include "controls/MessageBox.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "domain/Session.h"

namespace qm::ui {

namespace {

void rollBackOwnTransaction(bool callerHadOne)
{
    qm::Connection& c = qm::session::Conn();
    // Open now but not before the work means the work began it.
    if (callerHadOne || !c.inTransaction())
        return;
    try {
        c.rollbackTrans();
    } catch (const qm::Error&) {
        // Already logged; the standard message of the first failure is what the user sees.
    }
}

} // namespace

void showError(QWidget* parent, const qm::Error& error)
{
    notice(parent, error.message());
}

bool guard(QWidget* parent, const std::function<void()>& work)
{
    const bool callerHadOne = qm::session::Conn().inTransaction();
    try {
        work();
        return true;
    } catch (const qm::Cancelled&) {
        // A cancel is rolled back like a failure but shows no message.
        rollBackOwnTransaction(callerHadOne);
    } catch (const qm::Error& e) {
        rollBackOwnTransaction(callerHadOne);
        showError(parent, e);
    } catch (const std::exception& e) {
        rollBackOwnTransaction(callerHadOne);
        showError(parent, qm::Error(qm::ErrorCode::Unexpected, QString::fromLocal8Bit(e.what())));
    }
    return false;
}

} // namespace qm::ui
