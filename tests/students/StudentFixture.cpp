#include "StudentFixture.h"

#include "Const.h"

#include <QTest>
#include <QTreeWidgetItemIterator>

namespace qmtest {

void StudentFixture::SetUp()
{
    SessionTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString classes = QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)");
    execute(settings(), classes, {"d1", QStringLiteral("计算机系"), "0"});
    execute(settings(), classes, {"c1", QStringLiteral("软件1班"), "d1"});
    execute(settings(), classes, {"c2", QStringLiteral("软件2班"), "d1"});
    execute(settings(), classes, {"d2", QStringLiteral("空系"), "0"});
    addStudent("s9", "c1", "9", QStringLiteral("张三"));
    addStudent("s10", "c1", "10", QStringLiteral("李四"));
    execute(
        settings(),
        QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Nationality, Family_Place, "
                       "Political_Party, DormRoom, DormRoom_phone, Mobile, Family_Phone, Address, PostCard, Id_Card, "
                       "Duty, Memo) VALUES ('sA', 'c1', 'A01', '王五', '男', '2005-08-29', '汉族', '四川省成都市', "
                       "'共青团员', '3栋602', '027-1', '180', '028-2', '锦江区31号', '610021', '510104', '班长', "
                       "'第一行 第二行')"));
    addStudent("sB", "c2", "B01", QStringLiteral("赵六"));
    addStudent("sD", "d1", "D01", QStringLiteral("系里的"));
    const QString family =
        QStringLiteral("INSERT INTO Family (ID, StuID, Name, Sex, Relationship) VALUES (?, ?, ?, ?, ?)");
    execute(settings(), family, {"f1", "sB", QStringLiteral("赵父"), QStringLiteral("男"), QStringLiteral("父亲")});
    execute(settings(), family, {"f2", "s10", QStringLiteral("李母"), QStringLiteral("女"), QStringLiteral("母亲")});
    for (const char* table : {"Prize", "Punish"})
        for (const char* stu : {"sB", "s10"})
            execute(settings(), QStringLiteral("INSERT INTO %1 (ID, StuID, PReason) VALUES (?, ?, 'x')").arg(table),
                    {QStringLiteral("%1-%2").arg(table, stu), stu});
    for (const char* stu : {"sB", "s10"}) {
        execute(settings(), "INSERT INTO Grade (ID, StuID, GName) VALUES (?, ?, 'CET-4')", {QString("g-") + stu, stu});
        execute(settings(), "INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm) VALUES (?, ?, '2023', '2024', '1')",
                {QString("t-") + stu, stu});
    }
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
    qm::ui::KeyedTree* t = tree();
    for (QString up = t->parentKey(key); !up.isEmpty(); up = t->parentKey(up))
        t->setNodeExpanded(up, true);
    QTreeWidgetItem* item = nullptr;
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            item = *it;
    ASSERT_NE(item, nullptr) << "no node " << key.toStdString();
    t->scrollToItem(item);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualItemRect(item).center());
}

void StudentFixture::clickEntry(int index, Qt::KeyboardModifiers modifiers)
{
    qm::ui::KeyedList* l = list();
    QTreeWidgetItem* item = l->topLevelItem(index);
    ASSERT_NE(item, nullptr);
    l->scrollToItem(item);
    QTest::mouseClick(l->viewport(), Qt::LeftButton, modifiers, l->visualItemRect(item).center());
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
    execute(settings(), QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES (?, ?, ?, ?)"),
            {id, classId, no, name});
}

qint64 StudentFixture::count(const QString& table, const QString& stuId)
{
    return scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE StuID = ?").arg(table), {stuId})
        .toLongLong();
}

} // namespace qmtest
