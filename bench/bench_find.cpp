// Quick find over a generated college of 100 000 students, on SQLite and (when
// QUILLMERE_TEST_PG names a server) PostgreSQL:
//
//   IndexBuild   reading every student and class and building the in-memory index;
//   Keystroke    the drop-down's matches for each keystroke of a few typed texts
//                (pinyin initials and full pinyin, a 学号 prefix, an identity card
//                ending): median and max per keystroke as counters;
//   LikePrefix   the anchor: a plain LIKE prefix query on StuNo for the same
//                学号 keystrokes, first 20 rows.
#include "BenchSupport.h"
#include "data/Connection.h"
#include "find/StudentIndex.h"

#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>

namespace {

constexpr int kStudents = 100000;

// Common family names and given-name characters: names of two and three characters.
const QString kFamily = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆"
    "汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤单解区仇");
const QString kGiven = QStringLiteral(
    "伟芳娜秀敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞建国宇浩然子涵梓轩思雨欣怡博文嘉琪晨阳佳慧");

void fill(qm::Connection& conn)
{
    conn.beginTrans();
    for (int d = 1; d <= 20; ++d) {
        conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, '0')"),
                     {QStringLiteral("d%1").arg(d), QStringLiteral("第%1系").arg(d)});
        for (int c = 1; c <= 10; ++c)
            conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"),
                         {QStringLiteral("c%1_%2").arg(d).arg(c), QStringLiteral("%1系%2班").arg(d).arg(c),
                          QStringLiteral("d%1").arg(d)});
    }
    QSqlQuery q(conn.database());
    q.prepare(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Id_Card) VALUES (?, ?, ?, ?, ?)"));
    QRandomGenerator gen(24);
    for (int i = 0; i < kStudents; ++i) {
        QString name = kFamily.at(gen.bounded(int(kFamily.size())));
        for (int n = 1 + gen.bounded(2); n > 0; --n)
            name += kGiven.at(gen.bounded(int(kGiven.size())));
        q.bindValue(0, QStringLiteral("s%1").arg(i));
        q.bindValue(1, QStringLiteral("c%1_%2").arg(1 + i % 20).arg(1 + (i / 20) % 10));
        q.bindValue(2, QStringLiteral("2026%1").arg(i, 6, 10, QLatin1Char('0')));
        q.bindValue(3, name);
        q.bindValue(4, QStringLiteral("3201022005%1").arg(gen.bounded(100000000), 8, 10, QLatin1Char('0')));
        if (!q.exec())
            qFatal("fill failed");
    }
    conn.commitTrans();
}

// Every keystroke of the typed texts: "z", "zh", ... "zhangsan", and so on.
QStringList keystrokes()
{
    QStringList all;
    for (const char* typed : {"zhangsan", "wxm", "lijianguo", "2026012", "00123", "曾z"}) {
        const QString t = QString::fromUtf8(typed);
        for (qsizetype n = 1; n <= t.size(); ++n)
            all.append(t.left(n));
    }
    return all;
}

void indexBuild(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    const qmbench::Session session(b);
    for (auto _ : state) {
        qm::find::StudentIndex index;
        index.load(qm::session::Conn());
        benchmark::DoNotOptimize(index.size());
    }
}

void perKeystroke(benchmark::State& state, const std::function<int(const QString&)>& one)
{
    const QStringList keys = keystrokes();
    std::vector<double> ms;
    for (auto _ : state) {
        for (const QString& k : keys) {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(one(k));
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["keystroke_median_ms"] = ms[ms.size() / 2];
    state.counters["keystroke_max_ms"] = ms.back();
}

void keystroke(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    const qmbench::Session session(b);
    qm::find::StudentIndex index;
    index.load(qm::session::Conn());
    perKeystroke(state, [&](const QString& k) { return int(index.find(k).size()); });
}

void likePrefix(benchmark::State& state, const qmtest::PreparedDatabase& b)
{
    const qmbench::Session session(b);
    qm::Connection& conn = qm::session::Conn();
    const QString sql = QStringLiteral("SELECT StuID, StuNo, StuName, ClassID FROM students WHERE ") +
                        conn.likeMatch(QStringLiteral("StuNo")) + QStringLiteral(" ORDER BY StuNo LIMIT 20");
    perKeystroke(state, [&](const QString& k) {
        QSqlQuery q = conn.query(sql, {k + u'%'});
        int n = 0;
        while (q.next())
            ++n;
        return n;
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const qmbench::Backends backends(fill);
    qmbench::registerPerBackend(backends, "IndexBuild100k", indexBuild);
    qmbench::registerPerBackend(backends, "Keystroke100k", keystroke);
    qmbench::registerPerBackend(backends, "LikePrefixStuNo100k", likePrefix);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
