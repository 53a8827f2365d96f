// The reads of the registration form on each backend: the card, the class path,
// and the family, records and evaluations in the order the form prints them.

#include "reports/RegistrationStore.h"
#include "data/Recordset.h"
#include "domain/RecordKind.h"
#include "query/QueryStore.h"
#include "students/FamilyStore.h"
#include "support/College.h"
#include "support/TestDb.h"

using qmtest::Db;

namespace {

QStringList joinedRows(const QList<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& r : rows)
        out << r.join(u'|');
    return out;
}

QStringList joinedRows(const QList<QVariantList>& rows)
{
    QStringList out;
    for (const QVariantList& r : rows)
        out << qmtest::joined(r);
    return out;
}

class RegistrationStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        college.small();
        qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = 'sA'", {QByteArray("jpg\0bytes", 9)});
        // Two classes filed under each other, and a student under each of them and under a class that is gone.
        college.cls("k1", "甲", "k2").cls("k2", "乙", "k1");
        college.student("sK", "k1", "K01", "循环").student("sX", "gone", "X01", "无班级");
        college.insert("Family", {{"ID", "f0"}, {"StuID", "s10"}, {"Name", "李父"}, {"Phone", "139"}});
        for (const char* table : {"Prize", "Punish"}) {
            college.insert(table, {{"ID", QString(table) + "-b"},
                                   {"StuID", "s10"},
                                   {"PDate", "2023-03-01"},
                                   {"PReason", "二"},
                                   {"PDetail", "说明"}});
            college.insert(
                table, {{"ID", QString(table) + "-a"}, {"StuID", "s10"}, {"PDate", "2023-03-01"}, {"PReason", "一"}});
            college.insert(
                table, {{"ID", QString(table) + "-c"}, {"StuID", "s10"}, {"PDate", "2022-01-01"}, {"PReason", "早"}});
        }
        college.insert(
            "Grade",
            {{"ID", "g-a"}, {"StuID", "s10"}, {"GDate", "2024-06-01"}, {"GName", "计算机二级"}, {"GMemo", "优秀"}});
        const auto score = [&](const char* id, const char* y1, const char* term, const QVariant& total) {
            college.insert("Score", {{"ID", id},
                                     {"StuID", "s10"},
                                     {"SYear1", y1},
                                     {"SYear2", QString::number(QString(y1).toInt() + 1)},
                                     {"STerm", term},
                                     {"SMoral", 85.5},
                                     {"SMoralPer", 20},
                                     {"STotal", total},
                                     {"SOrder", 3}});
        };
        score("e3", "2023", "二", 88.25);
        score("e2", "2023", "一", QVariant());
        score("e1", "2022", "二", 70);
    }
};

TEST_P(RegistrationStoreTest, TheCardThePhotoAndTheClassPath)
{
    const struct
    {
        const char* stuId;
        QStringList card;
        QString classPath;
        QByteArray photo;
    } cases[] = {
        {"sA",
         {"A01", "王五", "男", "2005-08-29", "共青团员", "四川省成都市", "汉族", "510104", "3栋602", "027-1", "180",
          "锦江区31号", "610021", "028-2", "班长", "第一行 第二行"},
         "计算机系/软件1班",
         QByteArray("jpg\0bytes", 9)},
        {"s9", {"9", "张三", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}, "计算机系/软件1班"},
        {"sD", {"D01", "系里的", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}, "计算机系"},
        {"sX", {"X01", "无班级", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stuId);
        const std::optional<qm::RegistrationRecord> form = qm::RegistrationStore(conn()).read(c.stuId);
        ASSERT_TRUE(form.has_value());
        EXPECT_EQ(form->card, c.card);
        EXPECT_EQ(form->classPath, c.classPath);
        EXPECT_EQ(form->photo, c.photo);
    }
    // A loop in the class hierarchy ends the path; a student deleted meanwhile has no form.
    const std::optional<qm::RegistrationRecord> looped = qm::RegistrationStore(conn()).read("sK");
    ASSERT_TRUE(looped.has_value());
    EXPECT_TRUE(looped->classPath.endsWith("乙/甲"));
    EXPECT_EQ(looped->classPath.count(u'/'), 63);
    qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sA'");
    EXPECT_FALSE(qm::RegistrationStore(conn()).read("sA").has_value());
}

TEST_P(RegistrationStoreTest, FamilyRecordsAndEvaluationsInTheFormsOrder)
{
    const std::optional<qm::RegistrationRecord> form = qm::RegistrationStore(conn()).read("s10");
    ASSERT_TRUE(form.has_value());
    // The family in the student window's order, by identifier (李父 f0 before 李母 f2,
    // though 李母 was stored first).
    EXPECT_EQ(joinedRows(form->family), (QStringList{"李父||||139|", "李母|女|母亲|||"}));

    const QStringList prizeRows{"2022-01-01|早|", "2023-03-01|一|", "2023-03-01|二|说明", "|x|"};
    const struct
    {
        const qm::records::RecordKind* kind;
        QStringList rows; // the oldest first, undated last, then by ID
    } kinds[] = {
        {&qm::records::kPrizeKind, prizeRows},
        {&qm::records::kPunishKind, prizeRows},
        {&qm::records::kGradeKind, {"2024-06-01|计算机二级|优秀", "|CET-4|"}},
    };
    ASSERT_EQ(form->records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kinds[i].kind->table);
        EXPECT_EQ(form->records.at(i).kind, kinds[i].kind);
        EXPECT_EQ(joinedRows(form->records.at(i).rows), kinds[i].rows);
    }
    // The oldest school year first, the first term before any other, then by ID.
    EXPECT_EQ(joinedRows(form->scores),
              (QStringList{"2022|2023|二|85.5|20|<null>|<null>|<null>|<null>|70|3",
                           "2023|2024|一|85.5|20|<null>|<null>|<null>|<null>|<null>|3",
                           "2023|2024|二|85.5|20|<null>|<null>|<null>|<null>|88.25|3",
                           "2023|2024|1|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>"}));

    // Another student's rows stay apart.
    const std::optional<qm::RegistrationRecord> other = qm::RegistrationStore(conn()).read("sA");
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->family.isEmpty());
    EXPECT_TRUE(other->scores.isEmpty());
    for (const qm::RegistrationRecord::Records& r : other->records)
        EXPECT_TRUE(r.rows.isEmpty()) << r.kind->table;
}

// The family members come in one order in the student window, the combined query
// and the form: by identifier (the order they were added in), not as stored, and the
// same after a change of one of them (on PostgreSQL a changed row moves within its
// table).
TEST_P(RegistrationStoreTest, TheFamilyComesInTheStudentWindowsOrderEverywhere)
{
    qmtest::College college(settings());
    for (const char* id : {"m9", "m1", "m5"})
        college.insert("Family", {{"ID", id}, {"StuID", "s9"}, {"Name", QString("成员") + id}});
    const auto names = [&](qm::Recordset& rs) {
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r)
            out << rs.valueAt(r, rs.fieldIndex("Name")).toString();
        return out;
    };
    const auto check = [&](const QStringList& expected) {
        qm::Recordset window;
        qm::FamilyStore(conn()).openFamily(window, "s9");
        qm::Recordset query;
        qm::QueryStore(conn()).openFamily(query, "s9");
        const std::optional<qm::RegistrationRecord> form = qm::RegistrationStore(conn()).read("s9");
        ASSERT_TRUE(form.has_value());
        QStringList printed;
        for (const QStringList& row : form->family)
            printed << row.first();
        EXPECT_EQ(names(window), expected);
        EXPECT_EQ(names(query), expected);
        EXPECT_EQ(printed, expected);
    };
    check({"成员m1", "成员m5", "成员m9"});
    qmtest::execute(settings(), "UPDATE Family SET Phone = '1' WHERE ID = 'm1'");
    check({"成员m1", "成员m5", "成员m9"});
}

INSTANTIATE_TEST_SUITE_P(Backends, RegistrationStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
