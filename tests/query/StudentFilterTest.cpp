// The student filter of the combined query: each condition alone and combined,
// on rows this test wrote, on both backends.

#include "query/StudentFilter.h"
#include "data/Connection.h"
#include "support/College.h"
#include "support/TestDb.h"

#include <QDate>
#include <QStringList>

using qm::query::FilterInput;
using qm::query::StudentFilter;
using qmtest::Db;

namespace {

// One row of the table: the input handed to StudentFilter::of and the numbers it must find. The
// list is sorted again before comparing, so its written order serves the reader only.
struct FilterCase
{
    const char* name;
    FilterInput input;
    QStringList found; // student numbers, in the order of the number
};

QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// Lets a table row build its input inside the initializer. The callback receives a default
// FilterInput, so a field it leaves alone stays as in the first case, which has no condition.
FilterInput in(const std::function<void(FilterInput&)>& set)
{
    FilterInput i;
    set(i);
    return i;
}

// X9 is written to the table too but is missing here: its class "gone" has no row in Classes, so
// the inner join in found() drops it under any filter.
const QStringList kEveryone{"2023001", "2024001", "2024002", "A_1", "AB1"};

// 计算机系 (d1) holds 软件1班 (c1), 软件2班 (c2) and 研究生部 (d3) with 研一班 (c3);
// 空系 (d2) holds nothing; one student (AB1) is filed under d1 itself and one
// (X9) under a class that is gone.
const FilterCase kCases[] = {
    {"no condition: every student with a class", {}, kEveryone},
    {"blank boxes set no condition", in([](auto& i) {
         // Blanks alone must act like an untouched field. Taken literally, the number condition
         // would look for numbers starting with two spaces and find nobody.
         i.stuNo = "  ";
         i.stuName = " ";
         i.sex = "   ";
         i.dormRoom = " ";
         i.idCard = " ";
     }),
     kEveryone},
    {"root", in([](auto& i) { i.classId = "0"; }), kEveryone},
    {"class", in([](auto& i) { i.classId = "c1"; }), {"2024001", "2024002"}},
    {"department: itself and every class below it", in([](auto& i) { i.classId = "d1"; }), kEveryone},
    {"sub-department", in([](auto& i) { i.classId = "d3"; }), {"A_1"}},
    {"department without classes", in([](auto& i) { i.classId = "d2"; }), {}},
    {"number begins with", in([](auto& i) { i.stuNo = "2024"; }), {"2024001", "2024002"}},
    {"number contains only", in([](auto& i) { i.stuNo = "024"; }), {}},
    {"number trimmed", in([](auto& i) { i.stuNo = " 2023 "; }), {"2023001"}},
    {"number: the user's _ is a wildcard", in([](auto& i) { i.stuNo = "A_"; }), {"A_1", "AB1"}},
    {"number: the user's % is a wildcard", in([](auto& i) { i.stuNo = "%1"; }), {"2023001", "2024001", "A_1", "AB1"}},
    {"number in other letter case", in([](auto& i) { i.stuNo = "ab"; }), {"AB1"}},
    {"name contains", in([](auto& i) { i.stuName = "三"; }), {"2024001"}},
    {"name in Chinese, in the middle", in([](auto& i) { i.stuName = "小"; }), {"2023001"}},
    {"name with %", in([](auto& i) { i.stuName = "100%"; }), {"A_1"}},
    {"name with a quote", in([](auto& i) { i.stuName = "O'B"; }), {"AB1"}},
    {"name with a backslash stands for itself", in([](auto& i) { i.stuName = "\\x"; }), {"AB1"}},
    {"name ending in a backslash", in([](auto& i) { i.stuName = "n\\"; }), {"AB1"}},
    {"name of fifteen characters", in([](auto& i) { i.stuName = "一二三四五六七八九十一二三四五"; }), {}},
    {"sex", in([](auto& i) { i.sex = "女"; }), {"2024002", "A_1"}},
    {"sex trimmed", in([](auto& i) { i.sex = " 男 "; }), {"2023001", "2024001"}},
    {"sex as free text", in([](auto& i) { i.sex = "未知"; }), {}},
    {"sex with a wildcard is compared as typed", in([](auto& i) { i.sex = "%"; }), {}},
    {"born from, inclusive", in([](auto& i) { i.birthFrom = d(2005, 1, 15); }), {"2024001", "2024002", "AB1"}},
    {"born until, inclusive", in([](auto& i) { i.birthUntil = d(2004, 12, 31); }), {"2023001"}},
    {"born in a closed range",
     in([](auto& i) {
         // 2024002 was born on the last day of this range, so the upper bound has to include its
         // own day; 2023001, born the day before the range opens, stays out.
         i.birthFrom = d(2005, 1, 1);
         i.birthUntil = d(2005, 6, 30);
     }),
     {"2024001", "2024002"}},
    {"first date after the second",
     in([](auto& i) {
         // The two dates are neither swapped nor rejected: no birth date is both from 2006 on and
         // up to the first day of 2005, so the result is empty.
         i.birthFrom = d(2006, 1, 1);
         i.birthUntil = d(2005, 1, 1);
     }),
     {}},
    {"dormitory begins with", in([](auto& i) { i.dormRoom = "3栋"; }), {"2024001", "2024002"}},
    {"dormitory with a backslash", in([](auto& i) { i.dormRoom = "3\\"; }), {"AB1"}},
    {"identity card begins with", in([](auto& i) { i.idCard = "510104"; }), {"2024001", "2024002"}},
    {"identity card of fifteen digits", in([](auto& i) { i.idCard = "110101200412310"; }), {"2023001"}},
    {"class and sex",
     in([](auto& i) {
         i.classId = "c1";
         i.sex = "女";
     }),
     {"2024002"}},
    {"number, name and birth",
     in([](auto& i) {
         // The number leaves 2024001 and 2024002, the name leaves the first of them, and its birth
         // date 2005-01-15 lies before the bound.
         i.stuNo = "2024";
         i.stuName = "张";
         i.birthUntil = d(2005, 2, 1);
     }),
     {"2024001"}},
    {"every condition",
     in([](auto& i) {
         i.classId = "d1";
         i.stuNo = "2024";
         i.stuName = "李";
         i.sex = "女";
         // Both bounds are the birthday of 2024002, so this range of a single day finds the
         // student only if each end is inclusive.
         i.birthFrom = d(2005, 6, 30);
         i.birthUntil = d(2005, 6, 30);
         i.dormRoom = "3栋1";
         i.idCard = "5101";
     }),
     {"2024002"}},
};

// Writes the classes and students the table relies on afresh for each test, and reads the filter's
// SQL back through a plain join.
class StudentFilterTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before anything is written to a database that may not be ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        college.cls("d1", "计算机系").cls("c1", "软件1班", "d1").cls("c2", "软件2班", "d1");
        college.cls("d3", "研究生部", "d1").cls("c3", "研一班", "d3").cls("d2", "空系");
        // The last four columns are QVariant so that a row can pass a null, as A_1 does for its
        // birth date and identity card.
        const auto student = [&](const char* id, const char* cls, const char* no, const char* name, const QVariant& sex,
                                 const QVariant& birth, const QVariant& dorm, const QVariant& card) {
            college.insert("students", {{"StuID", id},
                                        {"ClassID", cls},
                                        {"StuNo", no},
                                        {"StuName", name},
                                        {"Sex", sex},
                                        {"Birth", birth},
                                        {"DormRoom", dorm},
                                        {"Id_Card", card}});
        };
        student("s1", "c1", "2024001", "张三", "男", "2005-01-15", "3栋101", "510104200501150011");
        student("s2", "c1", "2024002", "李四", "女", "2005-06-30", "3栋102", "510104200506300022");
        student("s3", "c2", "2023001", "王小明", "男", "2004-12-31", "5栋201", "110101200412310033");
        // The null birth date keeps this student out of every case with a date bound, while the %
        // in the name gives the wildcard case something to match.
        student("s4", "c3", "A_1", "100%纯", "女", QVariant(), "", QVariant());
        student("s5", "d1", "AB1", "O'Brien\\xn\\", "Male", "2006-03-01", "3\\栋", "x");
        // Sex, birth date, room and card would all match cases above, so only the missing class
        // keeps X9 out of their results.
        student("s7", "gone", "X9", "无班级", "男", "2005-03-03", "3栋999", "510104");
    }

    // What the filter finds, read through a query of this test's own.
    QStringList found(const StudentFilter& filter)
    {
        // The fragment is appended straight after WHERE 1=1, so it must be empty or start with its
        // own AND, and values() must follow the order of its placeholders.
        const QList<QVariantList> got =
            qmtest::rows(settings(),
                         QStringLiteral("SELECT students.StuNo FROM students INNER JOIN Classes ON students.ClassID = "
                                        "Classes.ClassID WHERE 1=1") +
                             filter.andSql() + QStringLiteral(" ORDER BY students.StuNo"),
                         filter.values());
        QStringList out;
        for (const QVariantList& row : got)
            out << row.at(0).toString();
        // Text order can differ between the backends, so both sides are sorted by QString's code
        // units. There AB1 comes before A_1, because B is 0x42 and _ is 0x5F, although the table
        // lists A_1 first.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(StudentFilterTest, FindsWhatEachConditionAndEachCombinationSays)
{
    for (const FilterCase& c : kCases) {
        // Names the case in a failure message; the loop goes on after a mismatch, so one run
        // reports every failing case.
        SCOPED_TRACE(c.name);
        const StudentFilter filter = StudentFilter::of(c.input, conn());
        QStringList expected = c.found;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found(filter), expected);
    }
}

TEST_P(StudentFilterTest, TypedTextsAreBoundInTheOrderOfTheFrameAndNeverPartOfTheStatement)
{
    FilterInput i;
    i.classId = "c1";
    // The blanks must go and the quote must stay: the bound value is 20'24 with % added at its
    // end.
    i.stuNo = " 20'24 ";
    i.stuName = "张";
    i.sex = " 女";
    i.birthFrom = d(2005, 1, 1);
    i.birthUntil = d(2005, 12, 31);
    i.dormRoom = "3栋";
    i.idCard = "5101";
    const StudentFilter filter = StudentFilter::of(i, conn());
    // One condition for each of the eight fields set above. The class is a single condition too,
    // bound as its id.
    ASSERT_EQ(filter.conditions().size(), 8);
    EXPECT_EQ(filter.values(),
              (QVariantList{"c1", "20'24%", "%张%", "女", "2005-01-01", "2005-12-31", "3栋%", "5101%"}));
    // Each typed text, or a part of it, is looked for in the SQL; "2005" stands for both dates.
    // Finding one would mean that input was pasted into the statement instead of bound.
    for (const char* typed : {"20'24", "张", "女", "2005", "3栋", "5101", "c1"})
        EXPECT_FALSE(filter.andSql().contains(QString::fromUtf8(typed))) << typed;
    EXPECT_TRUE(StudentFilter::of({}, conn()).isEmpty());
    EXPECT_EQ(StudentFilter::of({}, conn()).andSql(), QString());
}

// Each TEST_P above runs once on SQLite and once on PostgreSQL, with dbName supplying the suffix
// of the test name.
INSTANTIATE_TEST_SUITE_P(Backends, StudentFilterTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
