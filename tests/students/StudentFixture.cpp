#include "students/StudentFixture.h"

#include "support/College.h"
#include "support/Gestures.h"

#include <QTest>

namespace qmtest {

void StudentFixture::SetUp()
{
    SessionTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    College(settings()).small();
}

void StudentFixture::TearDown()
{
    m_window.reset();
    SessionTest::TearDown();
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

void StudentFixture::clickNode(const QString& key)
{
    qmtest::clickNode(*tree(), key);
}

void StudentFixture::clickEntry(int index, Qt::KeyboardModifiers modifiers)
{
    qmtest::clickEntry(*list(), index, modifiers);
}

QStringList StudentFixture::entries()
{
    QStringList out;
    for (int i = 0; i < list()->count(); ++i)
        out << list()->text(i) + "/" + list()->subItem(i, 1);
    return out;
}

QStringList StudentFixture::familyRows()
{
    QStringList out;
    const QAbstractItemModel* model = grid()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model->columnCount(); ++c)
            cells << model->index(r, c).data().toString();
        out << cells.join("|");
    }
    return out;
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
