/*
 * Opens, drives and closes the student window for the tests, and adds or counts rows through the
 * settings, so a test can compare the window with the tables.
 */
#include "students/StudentFixture.h"

#include "support/College.h"
#include "support/Gestures.h"

#include <QTest>

namespace qmtest {

void StudentFixture::TearDown()
{
    // The window has to go first, before the base class takes down the session it was opened in.
    m_window.reset();
    CollegeSessionTest::TearDown();
}

FrmStudent& StudentFixture::open()
{
    m_window = std::make_unique<FrmStudent>();
    m_window->show();
    return *m_window;
}

void StudentFixture::press(const char* button)
{
    QTest::mouseClick(child<QPushButton>(m_window.get(), button), Qt::LeftButton);
}

void StudentFixture::addStudent(const QString& id, const QString& classId, const QString& no, const QString& name)
{
    College(settings()).student(id, classId, no, name);
}

qint64 StudentFixture::count(const QString& table, const QString& stuId)
{
    return scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE StuID = ?").arg(table), {stuId})
        .toLongLong();
}

} // namespace qmtest
