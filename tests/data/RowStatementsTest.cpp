// The one-row statements the stores build from a map (read, insert, update) and the
// check of a map's names against the columns a store allows, checked against the
// table through a connection of its own.

#include "data/RowStatements.h"
#include "data/RowValues.h"
#include "support/TestDb.h"

#include <QStringList>

using qm::ErrorCode;
using qmtest::Db;

namespace {

const QString kScore = QStringLiteral("Score");
const QString kId = QStringLiteral("ID");

// A row as "name=value" in the map's order, a null (an invalid value) as "<null>",
// so that the names and the nulls are compared too.
QString shown(const std::optional<QVariantMap>& row)
{
    // Kept apart from a row without columns, which gives an empty text.
    if (!row)
        return QStringLiteral("none");
    QStringList out;
    // The map is sorted by name with capitals before small letters, not in the order the columns
    // were asked for: SMemo comes before SMoral, and STUID before sMemo.
    for (auto it = row->cbegin(); it != row->cend(); ++it)
        out << it.key() + QLatin1Char('=') + (it.value().isValid() ? it.value().toString() : QStringLiteral("<null>"));
    return out.join(QLatin1Char('|'));
}

class RowStatementsTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Row e1 has a value in each column under test and e2 has nulls in the last three, so
        // every test meets both without preparing more.
        qmtest::execute(settings(),
                        QStringLiteral("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, SMoral, SOrder, SMemo) "
                                       "VALUES ('e1', 's1', '2024', '2025', '1', 88.5, 3, '好'), "
                                       "('e2', 's2', '2024', '2025', '1', NULL, NULL, NULL)"));
    }

    QStringList table()
    {
        return qmtest::joinedRows(
            settings(), QStringLiteral("SELECT ID, StuID, STerm, SMoral, SOrder, SMemo FROM Score ORDER BY ID"));
    }
};

TEST_P(RowStatementsTest, ReadGivesTheNamesAsTheProgramSpellsThem)
{
    // The reads run while the array of cases is being built, before the loop starts. An error
    // thrown by one of them therefore ends the test without a case name; the trace names only the
    // comparisons.
    const QStringList columns{"ID", "SMoral", "SOrder", "SMemo"};
    const struct
    {
        const char* name;
        std::optional<QVariantMap> row;
        QString shown;
    } cases[] = {
        {"a row by its key", qm::readRow(conn(), kScore, kId, "e1", columns), "ID=e1|SMemo=好|SMoral=88.5|SOrder=3"},
        {"nulls as invalid values", qm::readRow(conn(), kScore, kId, "e2", columns),
         "ID=e2|SMemo=<null>|SMoral=<null>|SOrder=<null>"},
        {"names in other letters stay as given", qm::readRow(conn(), kScore, "id", "e1", {"sMemo", "STUID"}),
         "STUID=s1|sMemo=好"},
        {"a gone row", qm::readRow(conn(), kScore, kId, "e9", columns), "none"},
        {"a row by several columns",
         qm::readRowWhere(conn(), kScore, {{"StuID", "s2"}, {"STerm", "1"}, {"SYear1", "2024"}}, {"ID"}), "ID=e2"},
        {"one column of several differs", qm::readRowWhere(conn(), kScore, {{"StuID", "s2"}, {"STerm", "2"}}, {"ID"}),
         "none"},
        {"a null matches no row", qm::readRowWhere(conn(), kScore, {{"SMemo", QVariant()}}, {"ID"}), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.row), c.shown);
    }
    const std::optional<QVariantMap> e1 = qm::readRow(conn(), kScore, kId, "e1", columns);
    // An optional without a row must not be dereferenced, so the test stops here if the read found
    // nothing.
    ASSERT_TRUE(e1);
    EXPECT_EQ(e1->value("SMoral").toDouble(), 88.5) << "a number stays a number";
    EXPECT_EQ(e1->value("SOrder").toInt(), 3);
}

TEST_P(RowStatementsTest, InsertStoresEveryValueBoundNullsIncluded)
{
    // The invalid variant is written as null, and the quote and semicolon in the memo have to come
    // back as plain text. The name sTerm shows that the spelling need not match the column's.
    qm::insertRow(conn(), kScore,
                  {{"ID", "e3"},
                   {"StuID", "s3"},
                   {"sTerm", "2"},
                   {"SMoral", 70.25},
                   {"SOrder", QVariant()},
                   {"SMemo", "it's; DROP TABLE Score"}});
    // Columns missing from the map are not an error; they are simply left to the table, which here
    // gives null.
    qm::insertRow(conn(), kScore, {{"ID", "e4"}, {"StuID", "s4"}});
    EXPECT_EQ(table(),
              (QStringList{"e1|s1|1|88.5|3|好", "e2|s2|1|<null>|<null>|<null>",
                           "e3|s3|2|70.25|<null>|it's; DROP TABLE Score", "e4|s4|<null>|<null>|<null>|<null>"}));
    // The table's own rules still hold.
    EXPECT_QM_ERROR(qm::insertRow(conn(), kScore, {{"ID", "e1"}, {"StuID", "s9"}}), ErrorCode::UniqueViolation);
}

TEST_P(RowStatementsTest, UpdateWritesTheGivenColumnsOfThatRowOnly)
{
    // The cases build on one another and must keep their order: each expected table contains the
    // changes made so far. The third case renames e2 to e5, which is why the fourth no longer
    // finds e2. With an empty map there is nothing to set, yet the result still has to say whether
    // the row exists.
    const struct
    {
        const char* name;
        QString key;
        QVariantMap values;
        bool found;
        QStringList table;
    } cases[] = {
        {"two columns, one emptied to null",
         "e1",
         {{"SMemo", "改"}, {"sorder", QVariant()}},
         true,
         {"e1|s1|1|88.5|<null>|改", "e2|s2|1|<null>|<null>|<null>"}},
        {"a null column given a value",
         "e2",
         {{"SMoral", 60}},
         true,
         {"e1|s1|1|88.5|<null>|改", "e2|s2|1|60|<null>|<null>"}},
        {"the key itself", "e2", {{"ID", "e5"}}, true, {"e1|s1|1|88.5|<null>|改", "e5|s2|1|60|<null>|<null>"}},
        {"a gone row", "e2", {{"SMemo", "孤"}}, false, {"e1|s1|1|88.5|<null>|改", "e5|s2|1|60|<null>|<null>"}},
        {"nothing to write, the row there", "e1", {}, true, {"e1|s1|1|88.5|<null>|改", "e5|s2|1|60|<null>|<null>"}},
        {"nothing to write, the row gone", "e9", {}, false, {"e1|s1|1|88.5|<null>|改", "e5|s2|1|60|<null>|<null>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qm::updateRow(conn(), kScore, kId, c.key, c.values), c.found);
        // Compared as a whole after each case, also when no row was found, so a change to the
        // other row or to a column not given would show.
        EXPECT_EQ(table(), c.table);
    }
}

// Run once and without a database, since knownValues needs only the table's name for its message,
// the values and the allowed columns.
TEST(KnownValuesTest, TheColumnsNamesAreTakenAndAnyOtherRefused)
{
    const QStringList columns{"SDate", "SMoral", "SMemo"};
    // Names are matched in any letter case but come back spelled as in the list, so sdate becomes
    // SDate. ID is a column of Score and still refused, because the list decides and not the
    // table. One name outside it refuses the whole map, the permitted SMemo included.
    const struct
    {
        const char* name;
        QVariantMap values;
        QString outcome;
    } cases[] = {
        {"names as the columns", {{"SDate", "2024-09-01"}, {"SMemo", "好"}}, "SDate=2024-09-01|SMemo=好"},
        {"names in other letters", {{"sdate", QVariant()}, {"SMORAL", 1.5}}, "SDate=<null>|SMoral=1.5"},
        {"nothing", {}, ""},
        {"a column the caller does not allow",
         {{"SMemo", "好"}, {"ID", "e9"}},
         "refused: Score has no column ID to write"},
        {"a name of no column", {{"SMemos", "好"}}, "refused: Score has no column SMemos to write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString outcome;
        // Success and refusal are both turned into one text, so a single comparison covers them: a
        // call that should have thrown but returned a map fails just as a wrong message does.
        try {
            outcome = shown(qm::knownValues(kScore, c.values, columns));
        } catch (const qm::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::UnknownField);
            outcome = QStringLiteral("refused: ") + e.detail();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RowStatementsTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
