// The family members' store: the family page's rows, adding beneath a student that
// must still be there, changing and deleting a member, and another user getting
// there first.

#include "students/FamilyStore.h"

#include "data/Recordset.h"
#include "support/College.h"
#include "support/TestDb.h"

#include <functional>

using qmtest::Db;

namespace {

// The six edited columns as an editor hands them over (an empty box is empty text).
QVariantMap member(const QString& name, const QString& sex = QStringLiteral("男"), const QString& memo = {})
{
    // A null memo, which is also the default, is turned into empty text, so the column is stored
    // as '' and not as NULL.
    return {{"Name", name},
            {"Sex", sex},
            {"Relationship", QStringLiteral("")},
            {"Phone", QStringLiteral("")},
            {"WorkingOrg", QStringLiteral("")},
            {"Memo", memo.isNull() ? QStringLiteral("") : memo}};
}

// A stored row as ID|StuID|Name|Sex|Relationship|Phone|WorkingOrg|Memo.
QString joinedMember(const QVariantMap& row)
{
    QVariantList cells;
    // QVariantMap looks names up by exact case, so a row passed in has to spell its keys as
    // columns() does. A name that is not found would give an invalid value, not an error.
    for (const QString& column : qm::FamilyStore::columns())
        cells << row.value(column);
    return qmtest::joined(cells);
}

class FamilyStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base class prepares the database first. If it skipped or failed, there is nothing to
        // insert into, so the rest is left out.
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The f3 added here gives sB a second member beside f1. Its Relationship, WorkingOrg and
        // Memo are not given and stay null, which the expected rows below rely on.
        qmtest::College(settings())
            .small()
            .insert("Family", {{"ID", "f3"}, {"StuID", "sB"}, {"Name", "赵母"}, {"Sex", "女"}, {"Phone", "027"}});
    }

    // Each call builds a new store on the same connection, so the tests cannot lean on anything a
    // store remembers between two calls.
    qm::FamilyStore store() { return qm::FamilyStore(conn()); }

    // The condition is pasted into the SQL as it stands, so callers write their own quotes.
    // Without one, the whole table is returned.
    QStringList stored(const QString& where = QStringLiteral("1 = 1"))
    {
        return qmtest::joinedRows(settings(), "SELECT ID, StuID, Name, Sex, Relationship, Phone, WorkingOrg, Memo "
                                              "FROM Family WHERE " +
                                                  where + " ORDER BY ID");
    }

    // A member's row as sB's family page holds it (names as the backend gives them).
    QVariantMap shown(const QString& id)
    {
        qm::Recordset rs;
        // Only sB's page is opened, so f1 and f3 can be found here but f2, a member of s10,
        // cannot. The row found serves as the "before" state that change() is given.
        store().openFamily(rs, "sB");
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            if (rs.text("ID") == id)
                return qm::currentValues(rs);
        // Records a failure and goes on with an empty map, since a function that returns a value
        // cannot use a fatal assertion.
        ADD_FAILURE() << "no member " << id.toStdString();
        return {};
    }
};

TEST_P(FamilyStoreTest, TheFamilyPageHoldsTheStudentsMembersAsItsOwnCopy)
{
    qm::Recordset rs;
    const struct
    {
        const char* stuId;
        QStringList names;
    } cases[] = {{"sB", {"赵母", "赵父"}}, {"s10", {"李母"}}, {"s9", {}}, {"0", {}}}; // names in code point order
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stuId);
        store().openFamily(rs, QString::fromLatin1(c.stuId)); // a set open already is read again
        QStringList names;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            names << rs.text("Name");
        // Sorted here so that the test does not depend on the order in which the page lists its
        // rows.
        names.sort();
        EXPECT_EQ(names, c.names);
        // The columns must be there even for a student without members, where the loop above reads
        // no row.
        EXPECT_EQ(rs.fieldCount(), 8);
    }
    // What the window puts into its copy stays there.
    store().openFamily(rs, "sB");
    const QStringList before = stored();
    // Change, add and delete are each done on the open set. The comparison with the rows read
    // beforehand shows that none of them reached the table.
    rs.setValue("Name", QStringLiteral("改了"));
    rs.update();
    rs.addNew();
    rs.setValue("ID", "fN");
    rs.setValue("Name", QStringLiteral("新的"));
    rs.update();
    qm::deleteAndMoveOn(rs);
    EXPECT_EQ(stored(), before);
}

TEST_P(FamilyStoreTest, AddStoresAMemberOfTheStudentAndHandsBackTheRow)
{
    // Blanks at both ends, quotes, a percent sign, a backslash and a character outside the 16-bit
    // range: text that trimming, quoting or a narrow encoding would damage.
    const QString tricky = QStringLiteral(" 王 'x' 100% \\ 😀 ");
    // 4000 characters, which take 12000 bytes in UTF-8.
    const QString memo(4000, QChar(u'记'));
    const struct
    {
        const char* what;
        QVariantMap values;
        QString row; // Name|Sex|Relationship|Phone|WorkingOrg|Memo
    } cases[] = {
        {"as typed, a long memo", member(tricky, QStringLiteral("女"), memo), tricky + "|女||||" + memo},
        {"names in any letter case; what is not given stays null",
         {{"name", "王父"}, {"RELATIONSHIP", "父亲"}},
         "王父|<null>|父亲|<null>|<null>|<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The values hold neither ID nor StuID: the student comes from the first argument, and the
        // store makes the 20-character ID itself.
        const QVariantMap row = store().add("sA", c.values);
        const QString id = row.value("ID").toString();
        EXPECT_EQ(id.size(), 20);
        EXPECT_EQ(row.keys().size(), 8);
        EXPECT_EQ(joinedMember(row), id + "|sA|" + c.row);
        // The row handed back must equal the row read from the table, so a caller can show it
        // without reading again.
        EXPECT_EQ(stored("ID = '" + id + "'"), QStringList{joinedMember(row)});
    }
    // The three are f1, f2 and f3.
    EXPECT_EQ(stored("StuID <> 'sA'").size(), 3) << "other students untouched";
    // StuID is not among the columns a caller may give, so a member cannot be slipped to another
    // student through the values.
    EXPECT_QM_ERROR(store().add("sA", {{"Name", "某"}, {"StuID", "sB"}}), qm::ErrorCode::UnknownField);
    // Still the two rows from the cases above: the refused add stored nothing.
    EXPECT_EQ(stored("StuID = 'sA'").size(), 2);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_P(FamilyStoreTest, ChangeWritesTheEditedColumnsOfTheMember)
{
    const struct
    {
        const char* what;
        const char* id;
        QVariantMap values;
        // The cases build on each other: the third changes only the phone and so expects the name
        // and sex that the second stored in f3.
        QString stored;
    } cases[] = {
        {"a new name, nulls become the boxes' empty texts", "f1", member(QStringLiteral("赵父亲")),
         "f1|sB|赵父亲|男||||"},
        {"a sex no box offers, blanks kept", "f3", member(QStringLiteral(" 赵母 "), QStringLiteral("未知")),
         "f3|sB| 赵母 |未知||||"},
        {"only the given columns", "f3", {{"phone", "13900"}}, "f3|sB| 赵母 |未知||13900||"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // std::get throws if change() answers that the row was changed by someone else. That
        // cannot be right here, as the row is read just before.
        const QVariantMap row = std::get<QVariantMap>(store().change(shown(c.id), c.values));
        EXPECT_EQ(joinedMember(row), c.stored);
        EXPECT_EQ(stored(QStringLiteral("ID = '%1'").arg(c.id)), QStringList{c.stored});
    }
    EXPECT_EQ(stored("StuID <> 'sB'"), QStringList{"f2|s10|李母|女|母亲|<null>|<null>|<null>"});
    EXPECT_QM_ERROR(store().change(shown("f1"), {{"ID", "f9"}}), qm::ErrorCode::UnknownField);
    // A row without an ID does not say which member is meant, and it is refused before anything is
    // written.
    EXPECT_QM_ERROR(store().change({{"Name", "无"}}, member("无")), qm::ErrorCode::NoCurrentRow);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_P(FamilyStoreTest, RemoveDeletesTheMemberAlone)
{
    store().remove("f1");
    EXPECT_EQ(stored(),
              (QStringList{"f2|s10|李母|女|母亲|<null>|<null>|<null>", "f3|sB|赵母|女|<null>|027|<null>|<null>"}));
    // Deleting a member that is already gone is an error, not a silent success.
    EXPECT_QM_ERROR(store().remove("f1"), qm::ErrorCode::RowNotFound);
    // Passes by returning; a throw would fail the test.
    store().requireMember("f3");
    EXPECT_QM_ERROR(store().requireMember("f1"), qm::ErrorCode::RowNotFound);
}

// Another user (a connection of its own) acts between this user's read and write.
TEST_P(FamilyStoreTest, AnotherUserGettingThereFirstIsNeverOverwritten)
{
    // Outcomes are compared as text, so that a thrown error and a returned answer fit in one
    // column of the table. The number here must match the one written in the catch below.
    const QString gone = QStringLiteral("error:%1").arg(int(qm::ErrorCode::RowNotFound));
    const auto change = [](qm::Overwrite overwrite) {
        // overwrite is captured by value because this function runs long after the call that made
        // it has returned.
        return [overwrite](qm::FamilyStore& s, const QVariantMap& f3) {
            return std::holds_alternative<qm::Changed>(s.change(f3, member("赵母亲", "女"), overwrite))
                       ? QStringLiteral("changed")
                       : QStringLiteral("stored");
        };
    };
    const struct
    {
        const char* what;
        QString meanwhile;
        std::function<QString(qm::FamilyStore&, const QVariantMap& shownF3)> write;
        QString outcome;
        QStringList left; // Family afterwards
    } cases[] = {
        {"a member for a student another user deleted",
         "DELETE FROM students WHERE StuID = 'sB'",
         [](qm::FamilyStore& s, const QVariantMap&) {
             // Expected to throw, so "stored" is returned only if the store wrongly accepts the
             // member. The family rows of sB outlive the student, which is why f1 and f3 are still
             // expected afterwards.
             s.add("sB", member("赵姐"));
             return QStringLiteral("stored");
         },
         gone,
         {"f1|sB|赵父|男|父亲|<null>|<null>|<null>", "f3|sB|赵母|女|<null>|027|<null>|<null>"}},
        {"a member another user changed keeps their change until the user says",
         "UPDATE Family SET Phone = '13999' WHERE ID = 'f3'",
         change(qm::Overwrite::IfUnchanged),
         "changed",
         {"f1|sB|赵父|男|父亲|<null>|<null>|<null>", "f3|sB|赵母|女|<null>|13999|<null>|<null>"}},
        {"told to write over another user's change, the editor's values are stored",
         "UPDATE Family SET Phone = '13999' WHERE ID = 'f3'",
         change(qm::Overwrite::Always),
         "stored",
         {"f1|sB|赵父|男|父亲|<null>|<null>|<null>", "f3|sB|赵母亲|女||||"}},
        {"a member another user deleted is not written back",
         "DELETE FROM Family WHERE ID = 'f3'",
         change(qm::Overwrite::IfUnchanged),
         gone,
         {"f1|sB|赵父|男|父亲|<null>|<null>|<null>"}},
        {"a member another user deleted is not written back when told to write over",
         "DELETE FROM Family WHERE ID = 'f3'",
         change(qm::Overwrite::Always),
         gone,
         {"f1|sB|赵父|男|父亲|<null>|<null>|<null>"}},
        {"a member another user deleted is not deleted twice",
         "DELETE FROM Family WHERE ID = 'f3'",
         [](qm::FamilyStore& s, const QVariantMap&) {
             s.remove("f3");
             return QStringLiteral("stored");
         },
         gone,
         {"f1|sB|赵父|男|父亲|<null>|<null>|<null>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: read the row, let the other user act, then write with the values read
        // earlier.
        const QVariantMap f3 = shown("f3");
        qmtest::execute(settings(), c.meanwhile);
        qm::FamilyStore s = store();
        QString outcome;
        try {
            outcome = c.write(s, f3);
        } catch (const qm::Error& e) {
            outcome = QStringLiteral("error:%1").arg(e.number());
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(stored("StuID = 'sB'"), c.left);
        EXPECT_FALSE(conn().inTransaction());
        // Back to where the case began.
        qmtest::execute(settings(), "DELETE FROM Family WHERE StuID = 'sB'");
        // In the first case the student is already gone and this deletes nothing. In the others
        // the row has to go before it can be inserted again.
        qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sB'");
        // These rows must match what SetUp left, or the next case starts from different data.
        qmtest::College(settings())
            .student("sB", "c2", "B01", "赵六")
            .insert("Family",
                    {{"ID", "f1"}, {"StuID", "sB"}, {"Name", "赵父"}, {"Sex", "男"}, {"Relationship", "父亲"}})
            .insert("Family", {{"ID", "f3"}, {"StuID", "sB"}, {"Name", "赵母"}, {"Sex", "女"}, {"Phone", "027"}});
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, FamilyStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
