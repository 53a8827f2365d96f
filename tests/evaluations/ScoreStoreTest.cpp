// The evaluation store: the card's reads per student and term, add, change and
// delete with what another user did meanwhile, and the ranking of a class. The
// table is checked through a connection of its own.

#include "evaluations/ScoreStore.h"
#include "data/Error.h"
#include "evaluations/ScoreRows.h"
#include "support/College.h"
#include "support/TestDb.h"

#include <QRegularExpression>

using qm::ErrorCode;
using qm::SchoolTerm;
using qm::ScoreStore;
using qmtest::Db;

namespace {

// Both names refer to the terms of the shared test data. The expected rows below spell them out,
// "2025|2026|二" for kSecond and "2025|2026|一" for kFirst, so a change of either constant has to be
// carried into those strings.
const SchoolTerm& kSecond = qmtest::kScoreTermTwo;
const SchoolTerm& kFirst = qmtest::kScoreTermOne;

// 测评班 (c3) under 计算机系: 0101 and 0102 with totals of 90, 0103 with 85, 0104
// without a total, 0105 without an evaluation; all for 2025–2026 二. 0101 also has
// an evaluation for 一, and 赵六 (class 软件2班) one for 二 of his own.
class ScoreStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    // Runs before each test on each backend, so a test may change or delete rows freely without
    // another test seeing it.
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, not from
        // this one. Without this check the code below would go on to fill a database that was
        // never prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        college.small();
        qmtest::putScores(college);
    }

    // Stores one evaluation through settings(), that is outside the connection conn() which the
    // store under test uses. Tests call it both to prepare rows and to play another user who saves
    // in between.
    void score(const QString& id, const QString& stu, const SchoolTerm& term, const QVariant& total, int order,
               const QVariant& memo = {})
    {
        qmtest::College college(settings());
        qmtest::putScore(college, id, stu, term, total, order, memo);
    }

    // Every column of the evaluations that `where` picks, joined, by ID.
    QStringList stored(const QString& where, const QVariantList& params = {})
    {
        // The order by ID makes two results comparable as whole lists, which is how the tests show
        // that nothing else was touched. Both placeholders are filled by one arg() call, so a
        // percent sign inside `where` is not taken for a placeholder; values belong in `params`.
        return qmtest::joinedRows(
            settings(),
            QStringLiteral("SELECT %1 FROM Score WHERE %2 ORDER BY ID").arg(ScoreStore::columns().join(", "), where),
            params);
    }
    QStringList all() { return stored("1 = 1"); }
    // A map the store hands back, in the same form.
    static QString joined(const QVariantMap& row)
    {
        // A QVariantMap iterates by key name, which would put SDate before StuID. Walking
        // columns() instead gives the same order as the SELECT in stored(), so the two strings can
        // be compared directly.
        QVariantList values;
        for (const QString& column : ScoreStore::columns())
            values << row.value(column);
        return qmtest::joined(values);
    }
    // The ranks come back in the order of `ids`, not in the order of the IDs or of the ranks. For
    // the students 02, 01, 03 the text "2,1,3" therefore says that 02 is second and 01 is first.
    QString ranks(const QStringList& ids)
    {
        QStringList out;
        for (const QString& id : ids)
            out << qmtest::scalar(settings(), "SELECT SOrder FROM Score WHERE ID = ?", {id}).toString();
        return out.join(",");
    }
};

// The values of an evaluation as the editor hands them over.
QVariantMap typed(double moral, double total, qlonglong order, const QString& memo)
{
    // The total is handed over and not worked out here: 85 at 20, 90 at 70 and 78 at 10 per cent
    // give 17 + 63 + 7.8 = 87.8, but a test may pass another figure. SOrder is a qlonglong so that
    // the rank travels as a whole number.
    return {{"SDate", "2026-03-01"}, {"SMoral", moral}, {"SMoralPer", 20.0}, {"SMind", 90.0},   {"SMindPer", 70.0},
            {"SGmy", 78.0},          {"SGmyPer", 10.0}, {"STotal", total},   {"SOrder", order}, {"SMemo", memo}};
}

TEST_P(ScoreStoreTest, TheColumnsAreTheTermsAndTheValueColumns)
{
    // The order counts as well as the names: the expected rows in this file are written in it, and
    // the memo is picked out by its position, 14 counted from 0.
    EXPECT_EQ(ScoreStore::columns(),
              (QStringList{"ID", "StuID", "SYear1", "SYear2", "STerm", "SDate", "SMoral", "SMoralPer", "SMind",
                           "SMindPer", "SGmy", "SGmyPer", "STotal", "SOrder", "SMemo"}));
}

TEST_P(ScoreStoreTest, TheCardReadsTheStudentsEvaluationForTheTerm)
{
    ScoreStore store(conn());
    // The cases without an ID cover the ways to find nothing: a student not yet evaluated, the key
    // "0" when no student is chosen, and years for which no evaluation exists. They have to give
    // an empty optional and not an error.
    const struct
    {
        const char* what;
        SchoolTerm term;
        const char* stuId;
        const char* id; // nullptr: none
    } cases[] = {
        {"the term", kSecond, "r0101", "e1"},
        {"the other term", kFirst, "r0101", "e5"},
        {"without a total", kSecond, "r0104", "e4"},
        {"a student without one", kSecond, "r0105", nullptr},
        {"no student chosen", kSecond, "0", nullptr},
        {"other years", {"2024", "2025", "二"}, "r0101", nullptr},
        {"years that are no school year", {"2006", "2006", "二"}, "r0101", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QVariantMap> found = store.find(c.term, c.stuId);
        // Compares presence first and stops the test on a mismatch, because the lines after it
        // dereference the optional and pass c.id on as an ID.
        ASSERT_EQ(found.has_value(), c.id != nullptr);
        if (!found)
            continue;
        // Named as the program spells them, on either backend.
        EXPECT_EQ(found->keys().size(), ScoreStore::columns().size());
        // The map from find() must equal the row read from the table by the expected ID, column by
        // column; read() by that ID must then give the same map.
        EXPECT_EQ(QStringList{joined(*found)}, stored("ID = ?", {c.id}));
        EXPECT_EQ(joined(store.read(c.id)), joined(*found));
    }
    EXPECT_EQ(store.find(kSecond, "r0101")->value("SMemo"), "优秀");
    // The two reads treat a missing row differently. find() answers with an empty optional, since
    // having no evaluation is normal for a student, while read() is given a definite ID and
    // reports RowNotFound.
    EXPECT_QM_ERROR(store.read("gone"), ErrorCode::RowNotFound);
}

TEST_P(ScoreStoreTest, AddStoresTheEvaluationForTheStudentAndTerm)
{
    ScoreStore store(conn());
    // The quotes, the percent sign and a character outside the basic plane show that the memo
    // arrives unchanged, whatever SQL or the text encoding might make of them.
    const QString memo = QStringLiteral("备注 'x' 100% 😀");
    // The second case shows that the total is stored as given: its scores would work out to 0.1 +
    // 63 + 7.8 = 70.9, yet 0.25 is kept. It also ends in an empty memo, which must stay distinct
    // from the <null> that the third case expects for the nine columns left out.
    const struct
    {
        const char* what;
        SchoolTerm term;
        const char* stuId;
        QVariantMap values;
        QString stored; // from SYear1 on
    } cases[] = {
        {"every value", kSecond, "r0105", typed(85, 87.8, 0, memo),
         "2025|2026|二|2026-03-01|85|20|90|70|78|10|87.8|0|" + memo},
        {"another term of a student evaluated already",
         {"2024", "2025", "一"},
         "r0101",
         typed(0.5, 0.25, -3, ""),
         "2024|2025|一|2026-03-01|0.5|20|90|70|78|10|0.25|-3|"},
        {"columns left out are null",
         kFirst,
         "r0102",
         {{"SMemo", "只有备注"}},
         "2025|2026|一|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|只有备注"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = all();
        const QVariantMap added = store.add(c.term, c.stuId, c.values);
        const QString id = added.value("ID").toString();
        // The store makes the ID itself, so the test can only check its form, twenty decimal
        // digits, and then use it to find the row.
        EXPECT_TRUE(QRegularExpression("^[0-9]{20}$").match(id).hasMatch()) << id.toStdString();
        const QString row = id + "|" + c.stuId + "|" + c.stored;
        EXPECT_EQ(stored("ID = ?", {id}), QStringList{row});
        // add() returns the complete row, including the new ID and the columns that were left out,
        // so a caller need not read it again.
        EXPECT_EQ(joined(added), row);
        EXPECT_EQ(all().size(), before.size() + 1);
        // A transaction left open on the shared connection would hold up or swallow later work, so
        // the tests check after a save, whether it succeeded or was refused, that none remains.
        EXPECT_FALSE(conn().inTransaction());
    }
}

TEST_P(ScoreStoreTest, NothingIsAddedForAStudentGoneOrEvaluatedForTheTermAlready)
{
    ScoreStore store(conn());
    const struct
    {
        const char* what;
        // Runs after the store has been created but before the add, through settings(). The add
        // must therefore go by what the table holds at that moment.
        std::function<void()> otherUser; // a connection of its own, just before the save
        const char* stuId;
        ErrorCode error;
    } cases[] = {
        {"evaluated before the editor opened", [] {}, "r0101", ErrorCode::UniqueViolation},
        {"evaluated by another user meanwhile", [&] { score("other", "r0105", kSecond, 60.0, 0, "另一位用户"); },
         "r0105", ErrorCode::UniqueViolation},
        {"deleted by another user meanwhile",
         [&] { qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'r0104'"); }, "r0104",
         ErrorCode::RowNotFound},
        {"no student of that identifier", [] {}, "nobody", ErrorCode::RowNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.otherUser();
        // Taken after the other user's step, so that the comparison below covers only what the
        // refused add() might have written.
        const QStringList before = all();
        EXPECT_QM_ERROR(store.add(kSecond, c.stuId, typed(50, 50, 0, "不存")), c.error);
        EXPECT_EQ(all(), before);
        EXPECT_FALSE(conn().inTransaction());
    }
    // The row of the other user is still there with its own values: the refused add() neither
    // replaced it nor stored a second one for the same student and term.
    EXPECT_EQ(stored("StuID = 'r0105'"),
              QStringList{"other|r0105|2025|2026|二|2026-01-15|85|20|90|70|78|10|60|0|另一位用户"});
}

TEST_P(ScoreStoreTest, ChangeStoresTheGivenValuesOfThatEvaluationOnly)
{
    ScoreStore store(conn());
    // The cases build on each other, as all of them change e1. The memo 改了 from the first is still
    // expected in the last, and a null total stays null, which shows that columns missing from the
    // map keep their values while a null in the map is written.
    const struct
    {
        const char* what;
        QVariantMap values;
        QString stored;
    } cases[] = {
        {"every value", typed(100, 90.8, 3, "改了"), "e1|r0101|2025|2026|二|2026-03-01|100|20|90|70|78|10|90.8|3|改了"},
        {"the rank alone",
         {{"SOrder", qlonglong(1)}},
         "e1|r0101|2025|2026|二|2026-03-01|100|20|90|70|78|10|90.8|1|改了"},
        {"the total taken away",
         {{"STotal", QVariant()}},
         "e1|r0101|2025|2026|二|2026-03-01|100|20|90|70|78|10|<null>|1|改了"},
        {"nothing", {}, "e1|r0101|2025|2026|二|2026-03-01|100|20|90|70|78|10|<null>|1|改了"},
    };
    // Read once before the loop, so a stray write to another evaluation in an early case is also
    // noticed in the later ones.
    const QStringList others = stored("ID <> 'e1'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QVariantMap> changed = store.change("e1", c.values);
        ASSERT_TRUE(changed.has_value());
        EXPECT_EQ(stored("ID = 'e1'"), QStringList{c.stored});
        EXPECT_EQ(joined(*changed), c.stored);
        EXPECT_EQ(stored("ID <> 'e1'"), others);
    }
}

TEST_P(ScoreStoreTest, AnEvaluationDeletedMeanwhileIsNeitherChangedNorBroughtBack)
{
    ScoreStore store(conn());
    qmtest::execute(settings(), "DELETE FROM Score WHERE ID = 'e2'");
    const QStringList before = all();
    // The empty map is tried as well because there is nothing to write for it. change() must still
    // find out that the row is gone and not report success.
    for (const QVariantMap& values : {typed(60, 60, 0, ""), QVariantMap()}) {
        EXPECT_FALSE(store.change("e2", values).has_value());
        EXPECT_EQ(all(), before);
        EXPECT_FALSE(conn().inTransaction());
    }
    EXPECT_QM_ERROR(store.read("e2"), ErrorCode::RowNotFound);
    // remove() tells by its result whether a row was deleted. A second deletion is no error,
    // unlike read() of the same ID.
    EXPECT_FALSE(store.remove("e2"));
    EXPECT_EQ(all(), before);
}

TEST_P(ScoreStoreTest, AChangeMeetsWhatAnotherUserChangedSinceTheEditorShowedTheEvaluation)
{
    ScoreStore store(conn());
    // The cases run in turn on the same e1, so a case starts from what the previous one left. The
    // comparison goes by values: an UPDATE that sets the memo to itself is no change, and neither
    // is one to e2. A value that becomes null, or a null that becomes a value, is one.
    const struct
    {
        const char* what;
        const char* shownAfter; // the evaluation e1 as the editor read it
        const char* meanwhile;  // what another user does after that
        bool changed;
    } cases[] = {
        {"nothing", "", "UPDATE Score SET SMemo = SMemo WHERE ID = 'e1'", false},
        {"another evaluation", "", "UPDATE Score SET STotal = 10 WHERE ID = 'e2'", false},
        {"the total and the rank", "", "UPDATE Score SET STotal = 95, SOrder = 1 WHERE ID = 'e1'", true},
        {"the rank alone", "", "UPDATE Score SET SOrder = SOrder + 1 WHERE ID = 'e1'", true},
        {"the memo taken away", "", "UPDATE Score SET SMemo = NULL WHERE ID = 'e1'", true},
        {"a total given", "UPDATE Score SET STotal = NULL WHERE ID = 'e1'",
         "UPDATE Score SET STotal = 60 WHERE ID = 'e1'", true},
        {"the date", "", "UPDATE Score SET SDate = '2026-02-01' WHERE ID = 'e1'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.shownAfter)
            qmtest::execute(settings(), c.shownAfter);
        const QVariantMap shown = store.read("e1");
        qmtest::execute(settings(), c.meanwhile);
        const QStringList before = all();
        // With the row as the editor showed it, change() has three outcomes: Changed when the
        // stored values differ from it, the stored row when the save went through, and an empty
        // optional when the evaluation is gone.
        const auto outcome = store.change("e1", {{"SMemo", "备注"}}, shown);
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(std::holds_alternative<qm::Changed>(outcome), c.changed);
        if (c.changed) {
            // No: nothing is written.
            EXPECT_EQ(all(), before);
            // Yes: written all the same, over the other user's values.
            ASSERT_TRUE(store.change("e1", {{"SMemo", "备注"}}).has_value());
        } else {
            // Inside this block the name hides the fixture's stored(), which is usable again after
            // it. get_if gives nullptr for the Changed outcome, hence the check of the pointer
            // before the optional.
            const auto* stored = std::get_if<std::optional<QVariantMap>>(&outcome);
            ASSERT_TRUE(stored && stored->has_value());
            EXPECT_EQ(stored->value().value("SMemo"), "备注");
        }
        // The memo is the fifteenth column, so section 14 onwards is the memo alone. The check
        // holds on both paths, since the refused change was repeated without `shown`.
        EXPECT_EQ(stored("ID = 'e1'").value(0).section('|', 14), "备注");
        // all() is ordered by ID and e1 comes first, so dropping the first entry leaves the other
        // evaluations as they were before the save.
        EXPECT_EQ(stored("ID <> 'e1'"), QStringList(before.mid(1)));
    }
    // An evaluation deleted meanwhile is neither changed nor brought back.
    const QVariantMap shown = store.read("e2");
    qmtest::execute(settings(), "DELETE FROM Score WHERE ID = 'e2'");
    const QStringList before = all();
    // A row that is gone counts as deleted and not as changed: the outcome is the empty optional,
    // so a caller has no reason to ask whether to overwrite.
    const auto outcome = store.change("e2", {{"SMemo", "备注"}}, shown);
    const auto* stored = std::get_if<std::optional<QVariantMap>>(&outcome);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->has_value());
    EXPECT_EQ(all(), before);
}

TEST_P(ScoreStoreTest, AColumnThatIsNoValueColumnIsRefusedAndNothingIsWritten)
{
    ScoreStore store(conn());
    const QStringList before = all();
    for (const char* column : {"ID", "StuID", "SYear1", "STerm", "Unknown"}) {
        SCOPED_TRACE(column);
        // The other values are valid and r0105 has no evaluation yet, so the extra column is the
        // only reason for a refusal. The names include real columns such as STerm, which identify
        // the evaluation and may not be passed as values.
        QVariantMap values = typed(60, 60, 0, "");
        values.insert(column, "x");
        EXPECT_QM_ERROR(store.add(kSecond, "r0105", values), ErrorCode::UnknownField);
        EXPECT_QM_ERROR(store.change("e1", values), ErrorCode::UnknownField);
    }
    EXPECT_EQ(all(), before);
}

TEST_P(ScoreStoreTest, DeleteRemovesThatEvaluationOnly)
{
    ScoreStore store(conn());
    const QStringList others = stored("ID <> 'e2'");
    EXPECT_TRUE(store.remove("e2"));
    EXPECT_EQ(all(), others);
}

TEST_P(ScoreStoreTest, RanksFollowTheTotalsThenTheNumbersWithoutGaps)
{
    ScoreStore store(conn());
    // Each case is a class of its own: numbers and totals in the order of the
    // expected ranks' list.
    const struct
    {
        const char* what;
        QList<QPair<const char*, QVariant>> students;
        QString ranks;
    } cases[] = {
        {"higher totals first", {{"01", 70.0}, {"02", 90.0}, {"03", 80.0}}, "3,1,2"},
        {"equal totals by number", {{"02", 90.0}, {"01", 90.0}, {"03", 85.0}}, "2,1,3"},
        {"no total after all others, by number", {{"03", QVariant()}, {"01", QVariant()}, {"02", -5.0}}, "3,2,1"},
        {"zero and below are totals", {{"01", 0.0}, {"02", QVariant()}, {"03", -0.5}}, "1,3,2"},
        {"decimals apart", {{"01", 87.8}, {"02", 87.80001}}, "2,1"},
        {"numbers in the text order", {{"9", 50.0}, {"10", 50.0}, {"A1", 50.0}}, "2,1,3"},
        {"Chinese in the pinyin order", {{"张", 50.0}, {"李", 50.0}, {"王", 50.0}}, "3,1,2"},
        {"one evaluation", {{"01", QVariant()}}, "1"},
    };
    qmtest::College college(settings());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString classId = QString("k%1").arg(++n);
        college.cls(classId, "班" + classId, "d1");
        QStringList ids;
        for (const auto& [no, total] : c.students) {
            // Student and evaluation share one ID that starts with the class, such as "k1-02",
            // which lets the LIKE patterns below pick out the rows of a case. The student number
            // gets the case number in front, so numbers do not repeat between classes while their
            // order within a class still follows `no`.
            const QString stu = classId + "-" + no;
            college.student(stu, classId, QString("K%1-%2").arg(n).arg(no), "学生");
            // Starts with rank 99, which no case expects, so an evaluation left out by the ranking
            // shows up.
            score(stu, stu, kSecond, total, 99);
            ids << stu;
        }
        // The same students in another term, and a class ranked before: untouched.
        score(classId + "-other-term", classId + "-" + c.students.first().first, kFirst, 100.0, 42);
        // The row of the other term begins with the class ID too, so the NOT LIKE pattern leaves
        // it out and it is added by its own ID.
        const QStringList untouched =
            stored("ID NOT LIKE ?", {classId + "-%"}) + stored("ID = ?", {classId + "-other-term"});
        const QStringList totals = qmtest::joinedRows(
            settings(), QStringLiteral("SELECT ID, STotal FROM Score WHERE ID LIKE ? ORDER BY ID"), {classId + "%"});

        EXPECT_EQ(store.rank(kSecond, classId), c.students.size());
        EXPECT_EQ(ranks(ids), c.ranks);
        EXPECT_EQ(stored("ID NOT LIKE ?", {classId + "-%"}) + stored("ID = ?", {classId + "-other-term"}), untouched);
        EXPECT_EQ(qmtest::joinedRows(settings(),
                                     QStringLiteral("SELECT ID, STotal FROM Score WHERE ID LIKE ? "
                                                    "ORDER BY ID"),
                                     {classId + "%"}),
                  totals)
            << "only the ranks change";
        // Ranking again must give the same ranks and the same count: the result is the number of
        // evaluations ranked, not of those whose rank changed.
        EXPECT_EQ(store.rank(kSecond, classId), c.students.size()) << "again";
        EXPECT_EQ(ranks(ids), c.ranks);
        EXPECT_FALSE(conn().inTransaction());
    }
}

TEST_P(ScoreStoreTest, ARankingCoversTheClassAndTheTermOnly)
{
    ScoreStore store(conn());
    // The ranks carry over from case to case. The first three rank nothing and leave the prepared
    // 0,0,0,0,7,5; then c3 gives e1 to e4 the ranks 1 to 4, c2 changes only e6 from 5 to 1, and
    // the other term only e5 from 7 to 1.
    const struct
    {
        const char* what;
        SchoolTerm term;
        const char* classId;
        qint64 ranked;
        QString ranks; // e1 … e6
    } cases[] = {
        {"a term without evaluations", {"2024", "2025", "一"}, "c3", 0, "0,0,0,0,7,5"},
        {"a class of no evaluation for the term", kSecond, "c1", 0, "0,0,0,0,7,5"},
        {"a department: its own students only", kSecond, "d1", 0, "0,0,0,0,7,5"},
        {"the class's own for the term", kSecond, "c3", 4, "1,2,3,4,7,5"},
        {"another class", kSecond, "c2", 1, "1,2,3,4,7,1"},
        {"the other term", kFirst, "c3", 1, "1,2,3,4,1,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store.rank(c.term, c.classId), c.ranked);
        EXPECT_EQ(ranks({"e1", "e2", "e3", "e4", "e5", "e6"}), c.ranks);
    }
}

TEST(ScoreStoreYearsTest, OnlyFollowingYearsMakeASchoolYear)
{
    // The second year must be the first plus one. The pair 1999 and 2000 differs in all four
    // digits, and a reversed pair, a gap of two and empty years are refused.
    const struct
    {
        const char *first, *second;
        bool consecutive;
    } cases[] = {
        {"2025", "2026", true},  {"1999", "2000", true},  {"2006", "2006", false},
        {"2025", "2027", false}, {"2026", "2025", false}, {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::consecutiveYears({c.first, c.second, "一"}), c.consecutive) << c.first << "~" << c.second;
}

// Runs the TEST_P cases above once on SQLite and once on PostgreSQL. A new TEST_P of this fixture
// is included without further entry.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
