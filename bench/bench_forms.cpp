// 学生登记表 of a whole class of 300 students (photo, three family members, two
// records of each kind and four evaluations each) written as one PDF, on SQLite
// and (when QUILLMERE_TEST_PG names a server) PostgreSQL: the time taken and how
// far the resident set rose above what it was before (the peak is reset first).
#include "BenchSupport.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "reports/RegistrationForm.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kStudents = 300;

// Draws one 480 x 640 portrait and returns it as JPEG bytes; fill binds the same bytes for every
// student.
QByteArray photo()
{
    QImage image(480, 640, QImage::Format_RGB32);
    QPainter p(&image);
    // A new QImage holds uninitialised pixels, so the whole area is painted before the face is
    // drawn on it.
    p.fillRect(image.rect(), QColor(70, 130, 200));
    p.setBrush(QColor(240, 210, 180));
    p.drawEllipse(QRect(150, 120, 180, 220));
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Each student brings 1 + 3 + 2 + 2 + 2 + 4 = 14 rows, so the 300 students make 4 200 beside the
// two class rows. One transaction covers them all, and a student is inserted before the rows that
// carry its StuID.
void fill(qm::Connection& conn)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('d1', '计算机系', '0')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c1', '软件2301班', 'd1')"));
    const QByteArray picture = photo();
    for (int i = 0; i < kStudents; ++i) {
        // The ids run from s0 to s299; measure rebuilds the same list, so the two patterns must
        // change together.
        const QString id = QStringLiteral("s%1").arg(i);
        conn.execute(
            QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Address, Memo, "
                           "Photo) VALUES (?, 'c1', ?, ?, '男', '2005-03-14', '江苏省南京市鼓楼区中山路 100 号', "
                           "'学习认真，团结同学。', ?)"),
            {id, QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("学生%1").arg(i), picture});
        for (int m = 0; m < 3; ++m)
            conn.execute(
                QStringLiteral("INSERT INTO Family (ID, StuID, Name, Relationship, WorkingOrg) VALUES (?, ?, ?, "
                               "'亲属', '南京某公司')"),
                {QStringLiteral("f%1_%2").arg(i).arg(m), id, QStringLiteral("家长%1").arg(m)});
        // A table name cannot be a bound value, so it is put into the statement's text; it also
        // starts the record's id, as in Prize0_1.
        for (const char* table : {"Prize", "Punish"})
            for (int r = 0; r < 2; ++r)
                conn.execute(QStringLiteral("INSERT INTO %1 (ID, StuID, PDate, PReason, PDetail) VALUES (?, ?, "
                                            "'2024-05-01', '原因', '详细说明详细说明')")
                                 .arg(QLatin1String(table)),
                             {QStringLiteral("%1%2_%3").arg(QLatin1String(table)).arg(i).arg(r), id});
        for (int r = 0; r < 2; ++r)
            conn.execute(
                QStringLiteral("INSERT INTO Grade (ID, StuID, GDate, GName) VALUES (?, ?, '2024-06-01', 'CET-4')"),
                {QStringLiteral("g%1_%2").arg(i).arg(r), id});
        // Two terms for each of two school years: t = 0 and 1 give 2023-2024 一 and 二, t = 2 and 3
        // give 2024-2025. The fixed total agrees with its parts: 85 x 20% + 90 x 70% + 78 x 10% =
        // 87.8.
        for (int t = 0; t < 4; ++t)
            conn.execute(
                QStringLiteral("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, SMoral, SMoralPer, SMind, "
                               "SMindPer, SGmy, SGmyPer, STotal, SOrder) VALUES (?, ?, ?, ?, ?, 85, 20, 90, 70, "
                               "78, 10, 87.8, 1)"),
                {QStringLiteral("e%1_%2").arg(i).arg(t), id, QString::number(2023 + t / 2),
                 QString::number(2024 + t / 2), t % 2 == 0 ? QStringLiteral("一") : QStringLiteral("二")});
    }
    conn.commitTrans();
}

// Writes the PDF once on the given backend and prints a single line. A null pointer means the
// backend is not available and is reported as such.
void measure(const char* name, const qmtest::PreparedDatabase* b)
{
    if (!b) {
        std::printf("%-10s not available\n", name);
        return;
    }
    // writeRegistrationPdf is handed no connection, so the session has to stay alive until it
    // returns.
    qmbench::Session session(*b);
    QStringList students;
    for (int i = 0; i < kStudents; ++i)
        students << QStringLiteral("s%1").arg(i);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("class.pdf"));
    // Taken after the list of ids is built, so that the list belongs to the baseline and not to
    // the rise.
    const qint64 before = qmbench::resetPeak();
    QElapsedTimer timer;
    timer.start();
    qm::reports::writeRegistrationPdf(path, students);
    const qint64 ms = timer.elapsed();
    // The peak, not the current size, is read: memory the writer has already given back still
    // counts.
    const qint64 peak = qmbench::statusKib("VmHWM:");
    // The memory figures are in KiB, so 1024 turns them into MiB: a peak of 92160 over 61440
    // prints 30.0. The file size is in bytes and is read before the temporary directory goes away
    // with the function.
    std::printf("%-10s %d students: %lld ms, resident set rose %.1f MiB (from %.1f MiB), PDF %.1f MiB\n", name,
                kStudents, ms, (peak - before) / 1024.0, before / 1024.0, QFileInfo(path).size() / 1048576.0);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since that is when the platform plugin is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Owns both databases, so it must outlive the two calls that borrow them. Both measurements
    // share one process, and each takes its own baseline.
    const qmbench::Backends backends(fill);
    measure("SQLite", backends.sqlite.get());
    measure("PostgreSQL", backends.pg.get());
    return 0;
}
