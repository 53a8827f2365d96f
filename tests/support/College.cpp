/*
 * Fills test tables by turning column/value pairs into parameterised INSERT statements. The named
 * helpers build their pairs and pass them to insert, which hands the stored settings to execute
 * for each row. Each call returns the same object, so rows can be chained, and they are written in
 * the order of the calls.
 */
#include "support/College.h"

#include "support/TestDb.h"

#include <QStringList>

namespace qmtest {

College& College::cls(const QString& id, const QString& name, const QString& upper)
{
    return insert(
        QStringLiteral("Classes"),
        {{QStringLiteral("ClassID"), id}, {QStringLiteral("ClassName"), name}, {QStringLiteral("UpperID"), upper}});
}

College& College::student(const QString& id, const QString& classId, const QString& no, const QString& name)
{
    return insert(QStringLiteral("students"), {{QStringLiteral("StuID"), id},
                                               {QStringLiteral("ClassID"), classId},
                                               {QStringLiteral("StuNo"), no},
                                               {QStringLiteral("StuName"), name}});
}

College& College::insert(const QString& table, const QList<QPair<QString, QVariant>>& values)
{
    // The two lists grow in step with the parameters, so the n-th mark belongs to the n-th column.
    // Three pairs for Classes give "INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?,
    // ?, ?)". Table and column names cannot be bound, so they go into the text as given.
    QStringList columns, marks;
    QVariantList params;
    for (const auto& [column, value] : values) {
        columns << column;
        marks << QStringLiteral("?");
        params << value;
    }
    execute(m_settings,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u", "), marks.join(u", ")),
            params);
    return *this;
}

College& College::small()
{
    cls("d1", "计算机系").cls("c1", "软件1班", "d1").cls("c2", "软件2班", "d1").cls("d2", "空系");
    // The numbers are strings: compared as plain text "10" comes before "9", compared as numbers
    // after it.
    student("s9", "c1", "9", "张三").student("s10", "c1", "10", "李四");
    insert("students", {{"StuID", "sA"},
                        {"ClassID", "c1"},
                        {"StuNo", "A01"},
                        {"StuName", "王五"},
                        {"Sex", "男"},
                        {"Birth", "2005-08-29"},
                        {"Nationality", "汉族"},
                        {"Family_Place", "四川省成都市"},
                        {"Political_Party", "共青团员"},
                        {"DormRoom", "3栋602"},
                        {"DormRoom_phone", "027-1"},
                        {"Mobile", "180"},
                        {"Family_Phone", "028-2"},
                        {"Address", "锦江区31号"},
                        {"PostCard", "610021"},
                        {"Id_Card", "510104"},
                        {"Duty", "班长"},
                        {"Memo", "第一行 第二行"}});
    student("sB", "c2", "B01", "赵六").student("sD", "d1", "D01", "系里的");
    insert("Family", {{"ID", "f1"}, {"StuID", "sB"}, {"Name", "赵父"}, {"Sex", "男"}, {"Relationship", "父亲"}});
    insert("Family", {{"ID", "f2"}, {"StuID", "s10"}, {"Name", "李母"}, {"Sex", "女"}, {"Relationship", "母亲"}});
    // The loop variables are QString, not const char*, so that + can join them into ids such as
    // "Prize-sB" and "Punish-s10".
    for (const QString stu : {"sB", "s10"}) {
        for (const QString table : {"Prize", "Punish"})
            insert(table, {{"ID", table + "-" + stu}, {"StuID", stu}, {"PReason", "x"}});
        insert("Grade", {{"ID", "g-" + stu}, {"StuID", stu}, {"GName", "CET-4"}});
        insert("Score", {{"ID", "t-" + stu}, {"StuID", stu}, {"SYear1", "2023"}, {"SYear2", "2024"}, {"STerm", "1"}});
    }
    return *this;
}

} // namespace qmtest
