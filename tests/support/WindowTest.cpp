/*
 * Ties a prepared database to the global session for window tests and drives modal dialogs from
 * inside their own event loop. Each SetUp builds on the one below it and stops when that one
 * skipped or failed; TearDown undoes the session before the database goes.
 */
#include "support/WindowTest.h"

#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace qmtest {

void SessionTest::SetUp()
{
    PreparedDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    m_messages = std::make_unique<qmtest::RecordedMessages>();
    qm::session::resetSession();
    // The lambda holds its own shared pointer to the counter, so the count stays valid for as long
    // as the action is installed.
    qm::session::setExitAction([count = m_shutdowns] { ++*count; });
    qm::Connection& conn = qm::session::Conn();
    conn.setSettings(settings());
    ASSERT_NO_THROW(conn.open());
}

void CollegeSessionTest::SetUp()
{
    SessionTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    College college(settings());
    college.small();
    fill(college);
}

void SessionTest::TearDown()
{
    // GoogleTest calls TearDown after a skipped SetUp too, so this also runs when the connection
    // was never opened. It closes before the base class drops the database.
    qm::session::Conn().close();
    qm::session::resetSession();
    qm::session::setExitAction([] { ADD_FAILURE() << "shutdown outside a session test"; });
    m_messages.reset();
    PreparedDatabaseTest::TearDown();
}

bool driveModal(const std::function<void()>& trigger, const std::function<void(QDialog&)>& act)
{
    bool opened = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // trigger() blocks in the dialog's exec(), whose event loop fires this timer. QPointer
        // notices when act() deletes the dialog.
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || opened)
            return;
        opened = true;
        timer.stop();
        act(*dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    timer.start();
    trigger();
    timer.stop();
    return opened;
}

bool argon2Verifies(const QString& hash, const QString& password)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"), QStringLiteral("import sys\n"
                                                   "from argon2 import PasswordHasher\n"
                                                   "h, p = sys.stdin.buffer.read().decode('utf-8').split('\\n', 1)\n"
                                                   "try:\n"
                                                   "    PasswordHasher().verify(h, p)\n"
                                                   "except Exception:\n"
                                                   "    sys.exit(1)\n")});
    // The script splits at the first newline only, so a password may contain newlines itself.
    // Closing the channel is what ends its read().
    py.write((hash + QLatin1Char('\n') + password).toUtf8());
    py.closeWriteChannel();
    if (!py.waitForFinished(30000))
        return false;
    return py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
}

} // namespace qmtest
