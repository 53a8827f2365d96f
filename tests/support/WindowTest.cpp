#include "WindowTest.h"

#include "Connection.h"
#include "Const.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace qmtest {

void SessionTest::SetUp()
{
    PreparedDatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    m_messages = std::make_unique<qm::ui::RecordedMessages>();
    Const::resetSession();
    Const::setExitAction([count = m_shutdowns] { ++*count; });
    qm::Connection& conn = Const::Conn();
    conn.setSettings(settings());
    ASSERT_NO_THROW(conn.open());
}

void SessionTest::TearDown()
{
    Const::Conn().close();
    Const::resetSession();
    Const::setExitAction([] { ADD_FAILURE() << "shutdown outside a session test"; });
    m_messages.reset();
    PreparedDatabaseTest::TearDown();
}

void whenModal(std::function<void(QDialog*)> act, int timeoutMs)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act = std::move(act), timeoutMs] {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (clock->elapsed() > timeoutMs) {
                timer->deleteLater();
                timer->stop();
                ADD_FAILURE() << "no modal dialog opened";
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    timer->start();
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
    py.write((hash + QLatin1Char('\n') + password).toUtf8());
    py.closeWriteChannel();
    if (!py.waitForFinished(30000))
        return false;
    return py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
}

} // namespace qmtest
