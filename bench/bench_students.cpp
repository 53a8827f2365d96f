// The student window on a class of 2 000 students: choosing the class (list, card
// and family page of the first student) and choosing a student whose photo is a
// 5 MB JPEG (card, photo read in 100-byte pieces and decoded in memory, family
// page), on SQLite and (when QUILLMERE_TEST_PG names a server) PostgreSQL.
#include "BenchSupport.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/PhotoBox.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "students/FrmStudent.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kStudents = 2000;

// A photo-like JPEG of at least 5 MB: noise compresses badly.
QByteArray bigJpeg()
{
    QImage image(2200, 1650, QImage::Format_RGB32);
    QRandomGenerator gen(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = gen.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(97);
    writer.write(image);
    return bytes;
}

QByteArray smallJpeg()
{
    QImage image(240, 320, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg");
    return bytes;
}

void fill(qm::Connection& conn, const QByteArray& photo)
{
    conn.beginTrans();
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('d1', '计算机系', '0')"));
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c1', '软件2301班', 'd1')"));
    QSqlQuery q(conn.database());
    q.prepare(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Nationality, "
                             "Family_Place, Political_Party, DormRoom, DormRoom_phone, Mobile, Family_Phone, Address, "
                             "PostCard, Id_Card, Duty, Memo, Photo) VALUES (?, 'c1', ?, ?, '男', '2005-03-14', '汉族', "
                             "'江苏南京', '共青团员', '7-302', '025-8888', '13800000000', '025-6666', "
                             "'江苏省南京市鼓楼区中山路 100 号', '210000', '320102200503140011', '', '', ?)"));
    const QByteArray small = smallJpeg();
    for (int i = 0; i < kStudents; ++i) {
        q.bindValue(0, QStringLiteral("2026%1").arg(i, 16, 10, QLatin1Char('0')));
        q.bindValue(1, QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(2, QStringLiteral("学生%1").arg(i));
        // The last student carries the big photo, every other a passport-sized one.
        q.bindValue(3, i == kStudents - 1 ? photo : small);
        q.exec();
    }
    QSqlQuery family(conn.database());
    family.prepare(QStringLiteral("INSERT INTO Family (ID, StuID, Name, Sex, Relationship) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < kStudents; ++i) {
        for (int m = 0; m < 2; ++m) {
            family.bindValue(0, QStringLiteral("2027%1%2").arg(i, 15, 10, QLatin1Char('0')).arg(m));
            family.bindValue(1, QStringLiteral("2026%1").arg(i, 16, 10, QLatin1Char('0')));
            family.bindValue(2, m == 0 ? QStringLiteral("父亲%1").arg(i) : QStringLiteral("母亲%1").arg(i));
            family.bindValue(3, m == 0 ? QStringLiteral("男") : QStringLiteral("女"));
            family.bindValue(4, m == 0 ? QStringLiteral("父亲") : QStringLiteral("母亲"));
            family.exec();
        }
    }
    conn.commitTrans();
}

qint64 g_photoBytes = 0;

// The window open on the backend, with the class node and the big photo's entry at hand.
struct Open
{
    explicit Open(const qmtest::PreparedDatabase& b) : session(b)
    {
        window = std::make_unique<FrmStudent>();
        window->show();
        tree = window->findChild<qm::ui::KeyedTree*>(QStringLiteral("TreeView1"));
        list = window->findChild<qm::ui::KeyedList*>(QStringLiteral("ListView1"));
        tree->setNodeExpanded(QStringLiteral("ad1"), true);
        tree->selectNode(QStringLiteral("ac1"));
    }
    ~Open() { window.reset(); }
    void chooseClass() { emit tree->nodeChosen(QStringLiteral("ac1")); }

    qmbench::Session session;
    std::unique_ptr<FrmStudent> window;
    qm::ui::KeyedTree* tree = nullptr;
    qm::ui::KeyedList* list = nullptr;
};

void classChosen(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    Open w(b);
    for (auto _ : state) {
        w.chooseClass();
        if (w.list->count() != kStudents)
            state.SkipWithError("class not listed");
    }
}

void photoStudentChosen(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    Open w(b);
    w.chooseClass();
    w.list->setHighlighted(kStudents - 1, true);
    auto* photo = w.window->findChild<qm::ui::PhotoBox*>(QStringLiteral("Image1"));
    for (auto _ : state) {
        emit w.list->entryChosen();
        if (!photo->hasPicture())
            state.SkipWithError("photo not shown");
    }
    state.counters["photo_bytes"] = double(g_photoBytes);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QByteArray photo = bigJpeg();
    g_photoBytes = photo.size();
    const qmbench::Backends backends([&photo](qm::Connection& conn) { fill(conn, photo); });
    qmbench::registerPerBackend(backends, "ClassChosen2000", classChosen, benchmark::kMillisecond, 7);
    qmbench::registerPerBackend(backends, "StudentChosen5MBPhoto", photoStudentChosen, benchmark::kMillisecond, 7);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
