// The quick-find index: which students a typed text finds, in which order, and the
// index read from a database of either backend.

#include "find/StudentIndex.h"
#include "find/Pinyin.h"

#include "support/College.h"
#include "support/TestDb.h"

using qm::find::Found;
using qm::find::StudentIndex;
using qm::find::StudentRow;
using qmtest::Db;

namespace {

// Id, name and parent id; the parent "0" marks the top level. The class c1 thus has the path "计算机系
// / 软件1班".
const QList<qm::ClassRow> kClasses = {
    {QStringLiteral("d1"), QStringLiteral("计算机系"), QStringLiteral("0")},
    {QStringLiteral("c1"), QStringLiteral("软件1班"), QStringLiteral("d1")},
};

// Puts each student in c1, so the matching tests differ by number, name and identity card alone.
StudentRow row(const char* id, const char* no, const char* name, const char* idCard = "")
{
    return {QString::fromUtf8(id), QString::fromUtf8(no), QString::fromUtf8(name), QString::fromUtf8(idCard),
            QStringLiteral("c1")};
}

// The numbers matter for the order as well as for the search: "20240" sorts before "2024001", so 张
// 三丰 comes ahead of 张三 where both match equally well. 曾, 单, 解, 区 and 仇 are family names with two
// readings, and 李单 has 单 in the given name instead. Changing a row here can change the expected
// lists of many queries below.
const QList<StudentRow> kStudents = {
    row("zs", "2024001", "张三", "11010119900101123X"),
    row("lxm", "2024002", "李小明", "110101199001015678"),
    row("zgf", "2024003", "曾国藩"),
    row("sxx", "2024004", "单雄信"),
    row("xj", "2024005", "解缙"),
    row("ld", "2024006", "李单"),
    row("tom", "A-100", "Tom李"),
    row("wy", "2024_7", "王䶮"),
    row("jt", "2024008", "𠮷田"),
    row("lb", "2024009", "吕布"),
    row("ob", "%50", "O'Brien"),
    row("qs", "2024010", "区 寿"),
    row("cq", "2024011", "仇千"),
    row("zero", "20240", "张 三丰"),
};

// Keeps the order of the result, so a comparison with ids() checks the ranking along with the
// matches.
QStringList idsOf(const QList<Found>& found)
{
    QStringList ids;
    for (const Found& f : found)
        ids.append(f.id);
    return ids;
}

struct Case
{
    const char* typed;
    QStringList expected; // student ids, in the drop-down's order
};

// The queries share one index, built at the first call of index(); that is enough because find()
// is called on a const object and no test rebuilds it.
class StudentIndexMatching : public testing::TestWithParam<Case>
{
protected:
    static const StudentIndex& index()
    {
        static const StudentIndex built = [] {
            StudentIndex i;
            i.build(kStudents, kClasses);
            return i;
        }();
        return built;
    }
};

TEST_P(StudentIndexMatching, findsTheStudentsOfTheTable)
{
    const Case& c = GetParam();
    EXPECT_EQ(idsOf(index().find(QString::fromUtf8(c.typed))), c.expected) << c.typed;
}

QStringList ids(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* id : list)
        out.append(QString::fromLatin1(id));
    return out;
}

// "cgf" finds 曾国藩 by the second reading of the family name, while "lshan" finds nothing because 单
// inside a given name is read "dan". "5678" matches the last four places of an identity card;
// "678" is too short for that and "1990" stands in the middle. "20240" leaves out 王䶮, whose number
// goes on with "_" after 2024.
INSTANTIATE_TEST_SUITE_P(
    Queries, StudentIndexMatching,
    testing::Values(
        // initials, full pinyin, mixed, case, spaces and tone marks
        Case{"zs", ids({"zero", "zs"})}, Case{"zhangs", ids({"zero", "zs"})}, Case{"z三", ids({"zero", "zs"})},
        Case{"ZhangSan", ids({"zero", "zs"})}, Case{" zhang  san ", ids({"zero", "zs"})},
        Case{"zhāngsān", ids({"zero", "zs"})}, Case{"ｚｓ", ids({"zero", "zs"})}, Case{"zsf", ids({"zero"})},
        Case{"lxm", ids({"lxm"})}, Case{"lixiaom", ids({"lxm"})},
        // any part of the name, as itself or its pinyin
        Case{"三", ids({"zero", "zs"})}, Case{"小明", ids({"lxm"})}, Case{"xm", ids({"lxm"})},
        Case{"li", ids({"lxm", "ld", "tom"})},
        // family names under both readings; inside a given name only the common one
        Case{"zgf", ids({"zgf"})}, Case{"cgf", ids({"zgf"})}, Case{"shanxx", ids({"sxx"})}, Case{"dxx", ids({"sxx"})},
        Case{"xiej", ids({"xj"})}, Case{"jiej", ids({"xj"})}, Case{"ous", ids({"qs"})}, Case{"qus", ids({"qs"})},
        Case{"qiuq", ids({"cq"})}, Case{"chouq", ids({"cq"})}, Case{"ldan", ids({"ld"})}, Case{"lshan", {}},
        // Latin letters and rare or untransliterable characters
        Case{"tom", ids({"tom"})}, Case{"toml", ids({"tom"})}, Case{"TOM李", ids({"tom"})}, Case{"yan", ids({"wy"})},
        Case{"wy", ids({"wy"})}, Case{"䶮", ids({"wy"})}, Case{"𠮷", ids({"jt"})}, Case{"𠮷t", ids({"jt"})},
        Case{"tian", ids({"jt"})}, Case{"lvb", ids({"lb"})}, Case{"lub", ids({"lb"})},
        // 学号 by its beginning, best before names; digits also read the 身份证号's end
        Case{"2024001", ids({"zs"})}, Case{"a-1", ids({"tom"})},
        Case{"20240", ids({"zero", "zs", "lxm", "zgf", "sxx", "xj", "ld", "jt", "lb", "qs", "cq"})},
        Case{"123x", ids({"zs"})}, Case{"5678", ids({"lxm"})}, Case{"678", {}}, Case{"1990", {}},
        // wildcards and quotes are plain characters
        Case{"%", ids({"ob"})}, Case{"%5", ids({"ob"})}, Case{"2024_", ids({"wy"})}, Case{"_", {}},
        Case{"o'b", ids({"ob"})}, Case{"'", ids({"ob"})}, Case{"\"", {}},
        // nothing to look for
        Case{"", {}}, Case{"   ", {}}, Case{"\t\u3000", {}}));

TEST(StudentIndex, aVeryLongTextFindsNothingAndStaysQuick)
{
    StudentIndex index;
    index.build(kStudents, kClasses);
    EXPECT_TRUE(index.find(QString(500, u'z')).isEmpty());
    // 7 characters and 493 more make 500. The text begins with a whole number of the table, but
    // the number has to begin with the text and not the other way round.
    EXPECT_TRUE(index.find(QStringLiteral("2024001") + QString(493, u'1')).isEmpty());
    // A long name is still found by a long text, as it is.
    StudentIndex longNames;
    const QString longName = QString(300, u'张');
    longNames.build({{QStringLiteral("l"), QStringLiteral("1"), longName, {}, QStringLiteral("c1")}}, kClasses);
    EXPECT_EQ(idsOf(longNames.find(longName)), ids({"l"}));
    // Forty times "z" reads as the initials of the first 40 of the 300 characters, so length alone
    // does not rule a text out.
    EXPECT_EQ(idsOf(longNames.find(QString(40, u'z'))), ids({"l"}));
}

TEST(StudentIndex, listsAtMostTwentyBestFirstThenByNumber)
{
    QList<StudentRow> students;
    // Added from s30 down to s1, so a result in rising order must come from sorting by number (101
    // to 130) and not from the order of the rows.
    for (int i = 30; i >= 1; --i)
        students.append({QStringLiteral("s%1").arg(i),
                         QStringLiteral("%1").arg(i + 100),
                         QStringLiteral("张三"),
                         {},
                         QStringLiteral("c1")});
    // The typed "zs" begins this student's number but matches nothing in the name 王五, which shows
    // that a hit on the number ranks before hits on names.
    students.append(
        {QStringLiteral("byNumber"), QStringLiteral("zs01"), QStringLiteral("王五"), {}, QStringLiteral("c1")});
    StudentIndex index;
    index.build(students, kClasses);
    const QList<Found> found = index.find(QStringLiteral("zs"));
    ASSERT_EQ(found.size(), 20);
    EXPECT_EQ(found.front().id, QStringLiteral("byNumber"));
    EXPECT_EQ(found.at(1).id, QStringLiteral("s1"));
    // 31 students match and 20 are listed: byNumber at place 0, then s1 to s19 at places 1 to 19.
    EXPECT_EQ(found.at(19).id, QStringLiteral("s19"));
    EXPECT_EQ(found.at(1).classPath, QStringLiteral("计算机系 / 软件1班"));
    // Matching by name has no limit of twenty and does not look at numbers, so it gives the 30
    // named 张三 without byNumber.
    EXPECT_EQ(index.idsMatchingName(QStringLiteral("zs")).size(), 30);
}

TEST(StudentIndex, namesTheFamilyNamesItReadsTwice)
{
    const QString names = qm::find::Pinyin::familyNameCharacters();
    for (const QChar c : QStringLiteral("曾单解区仇"))
        EXPECT_TRUE(names.contains(c)) << QString(c).toStdString();
    qm::find::Pinyin pinyin;
    // The loop goes by UTF-16 unit, so a listed character has to fit in one unit; a surrogate half
    // would have no reading.
    for (const QChar c : names) {
        // Each listed character has a reading from ICU as well.
        EXPECT_FALSE(pinyin.readings(c.unicode()).isEmpty()) << QString(c).toStdString();
        EXPECT_EQ(qm::find::Pinyin::familyNameReadings(c.unicode()).size(), 2);
    }
    // A Latin letter has no reading and is matched as itself, which is how "tom" finds Tom李.
    EXPECT_EQ(pinyin.readings(U'A'), QStringList());
    // The ü is offered as "u" and as "v", so 吕布 answers to "lub" as well as "lvb".
    EXPECT_EQ(pinyin.readings(U'绿'), QStringList({QStringLiteral("lu"), QStringLiteral("lv")}));
}

// Runs the loading from a real database, once for each backend, where the tests above build the
// index from rows in memory.
class StudentIndexStore : public qmtest::PreparedDatabaseTest
{
};

TEST_P(StudentIndexStore, readsEveryStudentWithTheClassPath)
{
    qmtest::College(settings()).small();
    // One student gets an identity card whose last four digits are 9876, so the search for them
    // below has a single answer.
    qmtest::execute(settings(), QStringLiteral("UPDATE students SET Id_Card = ? WHERE StuID = ?"),
                    {QStringLiteral("320102200001019876"), QStringLiteral("sB")});
    StudentIndex index;
    index.load(conn());
    EXPECT_EQ(index.size(), 5);
    const QList<Found> zs = index.find(QStringLiteral("zs"));
    ASSERT_EQ(zs.size(), 1);
    EXPECT_EQ(zs.front().id, QStringLiteral("s9"));
    EXPECT_EQ(zs.front().number, QStringLiteral("9"));
    EXPECT_EQ(zs.front().name, QStringLiteral("张三"));
    EXPECT_EQ(zs.front().classId, QStringLiteral("c1"));
    EXPECT_EQ(zs.front().classPath, QStringLiteral("计算机系 / 软件1班"));
    EXPECT_EQ(idsOf(index.find(QStringLiteral("9876"))), ids({"sB"}));
    EXPECT_EQ(idsOf(index.find(QStringLiteral("xi"))), ids({"sD"})); // 系里的, filed under the department
    // A student filed under the department has a path of one part, without the separator.
    EXPECT_EQ(index.find(QStringLiteral("xi")).front().classPath, QStringLiteral("计算机系"));

    // This asks the database and not the index: the index loaded above is not read again, yet the
    // answer turns to nullopt as soon as the row is deleted.
    EXPECT_EQ(qm::find::currentClassOf(conn(), QStringLiteral("sB")), QStringLiteral("c2"));
    qmtest::execute(settings(), QStringLiteral("DELETE FROM students WHERE StuID = ?"), {QStringLiteral("sB")});
    EXPECT_EQ(qm::find::currentClassOf(conn(), QStringLiteral("sB")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Backends, StudentIndexStore, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
