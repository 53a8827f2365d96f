// The reads of the combined query on each backend: the found students, what the
// detail tabs show of the current student or tree node, and the rows of both
// exports, on the small college and a few rows of this test's own.

#include "query/QueryStore.h"
#include "data/Recordset.h"
#include "domain/RecordKind.h"
#include "support/College.h"
#include "support/TestDb.h"

#include <QStringList>

using qm::QueryStore;
using qm::query::FilterInput;
using qmtest::Db;

namespace {

// The named fields of every row of a set, joined as qmtest::joined does.
QStringList rowsOf(const qm::Recordset& rs, const QStringList& fields)
{
    // Fields are looked up by name, so the order in the list shapes the text and the column order
    // of the query does not matter. A null appears as <null>: number 9 without a rank gives
    // "9|<null>".
    QStringList out;
    for (int row = 0; row < rs.recordCount(); ++row) {
        QVariantList values;
        for (const QString& f : fields)
            values << rs.valueAt(row, rs.fieldIndex(f));
        out << qmtest::joined(values);
    }
    return out;
}

// The names come in column order, so comparing two such lists checks the order of the columns as
// well as their presence.
QStringList fieldsOf(const qm::Recordset& rs)
{
    QStringList out;
    for (int i = 0; i < rs.fieldCount(); ++i)
        out << rs.fieldName(i);
    return out;
}

class QueryStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    // The small college; 王五 (sA) photographed; a student (X9) under a class that is
    // gone; dated records for 李四 (s10) beside the undated ones; evaluations in three
    // terms; archives under 软件1班 and the root.
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        college.small();
        // The length is given because the bytes contain a zero: 3 + 1 + 5 = 9. Without it,
        // QByteArray would stop at the zero and store only "png".
        qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = 'sA'", {QByteArray("png\0bytes", 9)});
        // This student tells two kinds of reads apart: under the root, the student list leaves X9
        // out, while the evaluations of a term still show the row e6.
        college.student("sX", "gone", "X9", "无班级");
        for (const char* table : {"Prize", "Punish"}) {
            college.insert(
                table, {{"ID", QString(table) + "-old"}, {"StuID", "s10"}, {"PDate", "2023-03-01"}, {"PReason", "旧"}});
            college.insert(
                table, {{"ID", QString(table) + "-new"}, {"StuID", "s10"}, {"PDate", "2024-03-01"}, {"PReason", "新"}});
        }
        // The older and newer dates let the detail tabs show their sorting; the undated record of
        // each kind comes from the small college.
        college.insert("Grade", {{"ID", "g-new"}, {"StuID", "s10"}, {"GDate", "2024-06-01"}, {"GName", "计算机二级"}});
        const auto score = [&](const char* id, const char* stu, const char* y1, const char* y2, const char* term,
                               const QVariant& order) {
            college.insert("Score", {{"ID", id},
                                     {"StuID", stu},
                                     {"SYear1", y1},
                                     {"SYear2", y2},
                                     {"STerm", term},
                                     {"STotal", 80.5},
                                     {"SOrder", order}});
        };
        // Four rows share the term 2023, 2024, 一: e1, e3, e4 and e6, with the ranks 2, 1, none and
        // 4. Sorting them by number and by rank therefore gives different orders.
        score("e1", "s10", "2023", "2024", "一", 2);
        score("e2", "s10", "2023", "2024", "二", 1);
        score("e3", "sB", "2023", "2024", "一", 1);
        score("e4", "s9", "2023", "2024", "一", QVariant());
        score("e5", "s10", "2022", "2023", "二", 3);
        score("e6", "sX", "2023", "2024", "一", 4);
        college.insert("Archives", {{"ID", "r1"}, {"ClassID", "0"}, {"ArcNo", "G-1"}, {"ArcName", "学院章程"}});
        // C-2 is inserted before C-1 and has the lower ID, so neither the order of insertion nor
        // the ID can pass for sorting by number.
        college.insert("Archives", {{"ID", "r2"}, {"ClassID", "c1"}, {"ArcNo", "C-2"}, {"ArcName", "班级日志"}});
        college.insert("Archives", {{"ID", "r3"}, {"ClassID", "c1"}, {"ArcNo", "C-1"}, {"ArcName", "班委名单"}});
    }

    // Every call builds a new QueryStore on the fixture's connection. A filter made by one is used
    // with another, so it must not depend on the store that built it.
    QueryStore store() { return QueryStore(conn()); }
    qm::query::StudentFilter filter(const QString& classId, const QString& name = {})
    {
        FilterInput input;
        input.classId = classId;
        input.stuName = name;
        return store().filter(input);
    }
};

TEST_P(QueryStoreTest, TheFoundStudentsByNumberWithTheirDepartmentAndClass)
{
    // Numbers sort as text, so 10 comes before 9. D01 is attached to the department node itself:
    // the department's name then appears as the class, and Department is null.
    const struct
    {
        const char* node;
        const char* name;
        QStringList found; // StuNo|Department|ClassName
    } cases[] = {
        {"0",
         "",
         {"10|计算机系|软件1班", "9|计算机系|软件1班", "A01|计算机系|软件1班", "B01|计算机系|软件2班",
          "D01|<null>|计算机系"}},
        {"c2", "", {"B01|计算机系|软件2班"}},
        {"d1", "四", {"10|计算机系|软件1班"}},
        {"d2", "", {}},
        {"gone", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        qm::Recordset rs;
        store().openStudents(rs, filter(c.node, c.name));
        EXPECT_EQ(rowsOf(rs, {"StuNo", "Department", "ClassName"}), c.found);
    }
    // Before the first query: the same columns, no row; never the photo.
    qm::Recordset found, none;
    store().openStudents(found, filter("0"));
    store().openNoStudents(none);
    EXPECT_EQ(none.recordCount(), 0);
    EXPECT_EQ(fieldsOf(none), fieldsOf(found));
    EXPECT_EQ(found.fieldCount(), 20);
    EXPECT_EQ(found.fieldIndex("Photo"), -1);
    // Index 2 is the third student by number, A01, whose StuID is sA.
    EXPECT_EQ(rowsOf(found, {"StuID", "Memo"}).at(2), "sA|第一行 第二行");
}

TEST_P(QueryStoreTest, TheDetailTabsOfTheCurrentStudent)
{
    qm::Recordset photo;
    // The result tells whether the student exists, not whether there is a photo: sA gives true
    // with the bytes, s9 true with a null Photo, and sB false once the row is deleted.
    ASSERT_TRUE(store().openPhoto(photo, "sA"));
    EXPECT_EQ(photo.value("Photo").toByteArray(), QByteArray("png\0bytes", 9));
    EXPECT_TRUE(store().openPhoto(photo, "s9"));
    EXPECT_TRUE(photo.isNull("Photo"));
    qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sB'");
    EXPECT_FALSE(store().openPhoto(photo, "sB")) << "deleted since the query";

    qm::Recordset family;
    store().openFamily(family, "s10");
    EXPECT_EQ(rowsOf(family, {"Name", "Relationship"}), QStringList{"李母|母亲"});

    // The three kinds name their date and text columns differently, so each case carries the names
    // along with the expected rows.
    const struct
    {
        const qm::records::RecordKind* kind;
        const char* date;
        const char* text;
        QStringList rows; // StuNo|StuName|date|text: the newest first, undated last
    } kinds[] = {
        {&qm::records::kPrizeKind,
         "PDate",
         "PReason",
         {"10|李四|2024-03-01|新", "10|李四|2023-03-01|旧", "10|李四|<null>|x"}},
        {&qm::records::kPunishKind,
         "PDate",
         "PReason",
         {"10|李四|2024-03-01|新", "10|李四|2023-03-01|旧", "10|李四|<null>|x"}},
        {&qm::records::kGradeKind, "GDate", "GName", {"10|李四|2024-06-01|计算机二级", "10|李四|<null>|CET-4"}},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind->table);
        qm::Recordset rs;
        store().openRecords(rs, *k.kind, "s10");
        EXPECT_EQ(rowsOf(rs, {"StuNo", "StuName", k.date, k.text}), k.rows);
        // The same Recordset is opened again for a student without records, so rows of the
        // previous student must not remain in it.
        store().openRecords(rs, *k.kind, "sA");
        EXPECT_EQ(rs.recordCount(), 0);
    }
}

TEST_P(QueryStoreTest, EvaluationsOfOneStudentOrOfOneTerm)
{
    qm::Recordset rs;
    // One student: the newest school year first, the second term before the first,
    // another term text after both.
    store().openStudentScores(rs, "s10");
    // SYear is put together from both years and the term, as in 2023～2024(二). The sort cannot
    // follow the term's text alone, since 二 has to come before 一, and the row with the term 1 has
    // to come after both within its year.
    EXPECT_EQ(
        rowsOf(rs, {"SYear", "StuNo", "SOrder"}),
        (QStringList{"2023～2024(二)|10|1", "2023～2024(一)|10|2", "2023～2024(1)|10|<null>", "2022～2023(二)|10|3"}));

    const QueryStore::Term first{"2023", "2024", "一"};
    const struct
    {
        const char* what;
        QString node, name;
        QueryStore::ScoreOrder order;
        QStringList rows; // StuNo|SOrder
    } cases[] = {
        {"every student, by number",
         "0",
         "",
         QueryStore::ScoreOrder::StudentNumber,
         {"10|2", "9|<null>", "B01|1", "X9|4"}},
        {"every student, by rank, unranked last",
         "0",
         "",
         QueryStore::ScoreOrder::Rank,
         {"B01|1", "10|2", "X9|4", "9|<null>"}},
        {"the filter of the last query", "c1", "", QueryStore::ScoreOrder::Rank, {"10|2", "9|<null>"}},
        {"a filter that finds nobody", "0", "无此人", QueryStore::ScoreOrder::StudentNumber, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store().openTermScores(rs, first, filter(c.node, c.name), c.order);
        EXPECT_EQ(rowsOf(rs, {"StuNo", "SOrder"}), c.rows);
        // Builds as many copies of the term's text as rows are expected, so each row found must
        // belong to the term asked for; with no rows, both lists are empty.
        EXPECT_EQ(rowsOf(rs, {"SYear"}), QStringList(c.rows.size(), "2023～2024(一)"));
    }
    store().openTermScores(rs, {"2000", "2001", "一"}, filter("0"), QueryStore::ScoreOrder::StudentNumber);
    EXPECT_EQ(rs.recordCount(), 0);
}

TEST_P(QueryStoreTest, TheArchivesOfANodeByNumber)
{
    // Unlike the student filter, a node here stands for itself alone: the root lists only r1, not
    // the two entries of the class below it.
    const struct
    {
        const char* node;
        QStringList entries; // id|number|name
    } cases[] = {
        {"c1", {"r3|C-1|班委名单", "r2|C-2|班级日志"}},
        {"0", {"r1|G-1|学院章程"}},
        {"c2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        QStringList entries;
        for (const QueryStore::ArchiveEntry& a : store().classArchives(c.node))
            entries << a.id + "|" + a.arcNo + "|" + a.arcName;
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_P(QueryStoreTest, TheExportsHoldTheGridsRowsUnderTheirCaptions)
{
    // The captions are compared as a whole list, so their order is part of the check and a column
    // added to the export must be added here at the same place.
    const QStringList studentCaptions{"学号",     "姓名",     "性别",     "出生日期", "民族",     "政治面貌",
                                      "籍贯",     "宿舍号",   "宿舍电话", "移动电话", "身份证号", "家庭地址",
                                      "邮政编码", "家庭电话", "担任职务", "备注",     "所在院系", "所在班级"};
    const QStringList scoreCaptions{"学号",     "姓名",
                                    "学年",     "测评日期",
                                    "德育分数", "德育所占比例(%)",
                                    "智育分数", "智育所占比例(%)",
                                    "体育分数", "体育所占比例(%)",
                                    "合计",     "名次",
                                    "备注"};
    for (const char* node : {"0", "c1"}) {
        SCOPED_TRACE(node);
        qm::Recordset grid, exported;
        store().openStudents(grid, filter(node));
        store().openStudentExport(exported, filter(node));
        EXPECT_EQ(fieldsOf(exported), studentCaptions);
        // The two sets name the same columns differently, captions in the export and field names
        // in the grid. Compared row by row, the joined texts must agree in value and in order.
        EXPECT_EQ(rowsOf(exported, {"学号", "所在院系", "所在班级"}),
                  rowsOf(grid, {"StuNo", "Department", "ClassName"}));
        EXPECT_EQ(rowsOf(exported, {"出生日期", "邮政编码"}), rowsOf(grid, {"Birth", "PostCard"}));

        // The export takes the order as the grid does, so the file must list the rows as they
        // stand on the screen in both sortings.
        for (const auto order : {QueryStore::ScoreOrder::StudentNumber, QueryStore::ScoreOrder::Rank}) {
            store().openTermScores(grid, {"2023", "2024", "一"}, filter(node), order);
            store().openTermScoreExport(exported, {"2023", "2024", "一"}, filter(node), order);
            EXPECT_EQ(fieldsOf(exported), scoreCaptions);
            EXPECT_EQ(rowsOf(exported, {"学号", "学年", "合计", "名次"}),
                      rowsOf(grid, {"StuNo", "SYear", "STotal", "SOrder"}));
        }
    }
    qm::Recordset grid, exported;
    store().openStudentScores(grid, "s10");
    store().openStudentScoreExport(exported, "s10");
    EXPECT_EQ(fieldsOf(exported), scoreCaptions);
    // Three rows for s10 are inserted by SetUp(); the fourth, with the term 1, comes from the
    // small college.
    EXPECT_EQ(exported.recordCount(), 4);
    EXPECT_EQ(rowsOf(exported, {"学号", "姓名", "学年", "名次"}),
              rowsOf(grid, {"StuNo", "StuName", "SYear", "SOrder"}));
}

// The count of the found students is the number of rows the query finds, a student
// under a class that is gone left out of both.
TEST_P(QueryStoreTest, TheCountIsTheNumberOfStudentsFound)
{
    // This local store hides the fixture's store() method, so the filter and all three reads below
    // go through one object.
    QueryStore store(conn());
    const auto input = [](const char* classId, const char* name) {
        FilterInput in;
        in.classId = QString::fromUtf8(classId);
        in.stuName = QString::fromUtf8(name);
        return in;
    };
    for (const FilterInput& in :
         {input("0", ""), input("d1", ""), input("c1", ""), input("c2", ""), input("d2", ""), input("0", "张")}) {
        const auto filter = store.filter(in);
        qm::Recordset rs;
        store.openStudents(rs, filter);
        EXPECT_EQ(store.countStudents(filter), rs.recordCount()) << in.classId.toStdString();
        QStringList ids;
        for (int row = 0; row < rs.recordCount(); ++row)
            ids << rs.textAt(row, rs.fieldIndex("StuID"));
        // The IDs are compared as a list, so studentIds() must give them in the order of the grid
        // and not merely the same set.
        EXPECT_EQ(store.studentIds(filter), ids) << in.classId.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
