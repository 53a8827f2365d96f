#include "setup/DemoCommand.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "setup/DemoData.h"
#include "setup/Failure.h"
#include "setup/SetupTool.h"
#include "setup/Target.h"

#include <QTextStream>

namespace qm::setup {

namespace {

// The tables that hold data (all but Users) with their names for the user.
const QList<QPair<QString, QString>>& dataTables()
{
    static const QList<QPair<QString, QString>> list = {
        {QStringLiteral("students"), QStringLiteral("学生")},   {QStringLiteral("Classes"), QStringLiteral("班级")},
        {QStringLiteral("Family"), QStringLiteral("家庭成员")}, {QStringLiteral("Prize"), QStringLiteral("奖励")},
        {QStringLiteral("Punish"), QStringLiteral("惩罚")},     {QStringLiteral("Grade"), QStringLiteral("考级")},
        {QStringLiteral("Score"), QStringLiteral("综合测评")},  {QStringLiteral("Archives"), QStringLiteral("档案")},
    };
    return list;
}

} // namespace

int runDemo(const Invocation& inv, QTextStream& out)
{
    const ConnectionSettings settings = loadSettings();
    requireUsableSettings(settings, ExitFailed);
    const QString target = describeTarget(settings);

    Connection conn;
    conn.setSettings(settings);
    openPrepared(conn, target);

    // The demo data only goes into a database without data of its own: its classes,
    // numbers and ranks would otherwise mix with real records.
    QStringList holding;
    for (const auto& [table, caption] : dataTables()) {
        if (sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM %1").arg(table)) > 0)
            holding.append(caption);
    }
    if (!holding.isEmpty()) {
        throw Failure(ExitFailed,
                      QStringLiteral("数据库中已有%1记录：demo 只向尚无数据的数据库添加演示数据（未做任何修改）")
                          .arg(holding.join(QStringLiteral("、"))));
    }

    // The checks looked through a read-only connection; the data goes in through the program's own.
    conn.open();
    const DemoCounts c = addDemoData(conn, inv.students, inv.seed);
    out << QStringLiteral("已添加演示数据：%1 个系部、%2 个班级、%3 名学生（照片 %4 张：BMP %5、JPEG %6、GIF %7）、"
                          "%8 名家庭成员、%9 条奖励、%10 条惩罚、%11 条考级、%12 条综合测评、%13 份档案")
               .arg(c.departments)
               .arg(c.classes)
               .arg(c.students)
               .arg(c.bmpPhotos + c.jpegPhotos + c.gifPhotos)
               .arg(c.bmpPhotos)
               .arg(c.jpegPhotos)
               .arg(c.gifPhotos)
               .arg(c.family)
               .arg(c.prizes)
               .arg(c.punishments)
               .arg(c.certificates)
               .arg(c.evaluations)
               .arg(c.archives)
        << Qt::endl;
    return ExitOk;
}

} // namespace qm::setup
