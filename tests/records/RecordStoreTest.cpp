// The store of the three record kinds (prizes, punishments, certifications): the
// grid's rows, add, change and delete, and what another user did meanwhile. Every
// case runs once for each kind; the tables are checked through a connection of
// their own.

#include "records/RecordStore.h"
#include "data/Error.h"
#include "data/PagedQuery.h"
#include "data/Recordset.h"
#include "records/RecordRows.h"
#include "support/College.h"
#include "support/TestDb.h"

#include <QRegularExpression>

using qm::ErrorCode;
using qm::RecordStore;
using qm::records::RecordKind;
using qmtest::Db;

namespace {

// Each test builds a store per kind in its loop. The kinds have separate tables but share the
// students, so a test that alters a student must put it back before the next round.
const RecordKind* const kKinds[] = {&qm::records::kPrizeKind, &qm::records::kPunishKind, &qm::records::kGradeKind};

// On the small college, per kind: 张三 ("9", s9) has three records (one without a
// date), 李四 ("10", s10) two (the college's own, undated, and one more), 王五
// ("A01") none, 赵六 ("B01", class 软件2班) the college's own; one record belongs to
// no student.
class RecordStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or a fatal failure in the base class returns from its own SetUp and not from this
        // one. Without this check the code would go on to fill a database that was never prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        // The students come first, then the records that refer to them. No ID prefix is given
        // here, so "s9a" or "s9c" names a record in each of the three tables and a test can use
        // the same ID for every kind.
        college.small();
        for (const RecordKind* kind : kKinds)
            qmtest::putRecords(college, *kind);
    }

    static QString date(const RecordKind& kind) { return QString::fromLatin1(kind.dateColumn()); }
    static QString text(const RecordKind& kind, int i) { return QString::fromLatin1(kind.textColumn(i)); }
    // The first text of the records that the small college brings along itself, which differs for
    // the Grade table.
    static QString own(const RecordKind& kind) { return kind.table == QLatin1String("Grade") ? "CET-4" : "x"; }

    // Every record of the kind as "ID|StuID|date|text|text", by ID.
    QStringList table(const RecordKind& kind)
    {
        // A snapshot to be taken before and after an operation: two equal lists mean that the
        // table's contents are unchanged. The fixed order by ID is what makes the lists
        // comparable.
        return qmtest::joinedRows(settings(), QStringLiteral("SELECT ID, StuID, %1, %2, %3 FROM %4 ORDER BY ID")
                                                  .arg(date(kind), text(kind, 0), text(kind, 1), kind.table));
    }
    QStringList rowsOf(const RecordKind& kind, const QString& id)
    {
        // The ID is bound as a parameter, while the table and column names, which cannot be bound,
        // are put into the text. A record that is gone gives an empty list.
        return qmtest::joinedRows(settings(),
                                  QStringLiteral("SELECT ID, StuID, %1, %2, %3 FROM %4 WHERE ID = ?")
                                      .arg(date(kind), text(kind, 0), text(kind, 1), kind.table),
                                  {id});
    }
    // A value map as the store hands it back, in the same form.
    static QString joined(const RecordKind& kind, const QVariantMap& row)
    {
        // The fields stand in the same order as in table() and rowsOf(), so what the store returns
        // can be compared directly with what the database holds.
        return qmtest::joined({row.value("ID"), row.value("StuID"), row.value(date(kind)), row.value(text(kind, 0)),
                               row.value(text(kind, 1))});
    }
    // The open set's rows as "StuNo|StuName|date|text|text".
    static QStringList setRows(const RecordKind& kind, qm::Recordset& rs)
    {
        // This walks the set from its first row and leaves it at the end, so a caller must not
        // count on the current row afterwards. It can be called repeatedly on one set, and an
        // empty one gives an empty list.
        QStringList out;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << qmtest::joined({rs.value("StuNo"), rs.value("StuName"), rs.value(date(kind)),
                                   rs.value(text(kind, 0)), rs.value(text(kind, 1))});
        return out;
    }
};

TEST_P(RecordStoreTest, TheGridShowsAClassOrAStudentByNumberAndNewestFirst)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        // The two texts in the last places are told apart by "<null>" and real content: of these
        // three records, the one of January alone has a second text.
        const QString zhang1 = "9|张三|2024-05-01|五月|<null>", zhang2 = "9|张三|2024-01-01|一月|甲",
                      zhang3 = "9|张三|<null>|无日期|<null>";
        // Each case opens the same store in another way. The lambdas hold references to the store
        // and the kind, so they are valid within this round of the loop. "nobody" is the StuID of
        // a stored record, yet it gives no rows, because no student has that identifier.
        const struct
        {
            const char* what;
            std::function<void(qm::Recordset&)> open;
            QStringList rows;
        } cases[] = {
            // "10" before "9" in the text order; undated after dated; no record of no student.
            {"class c1",
             [&](qm::Recordset& rs) { store.openForClass(rs, "c1"); },
             {"10|李四|2023-09-01|九月|<null>", "10|李四|<null>|" + own(*kind) + "|<null>", zhang1, zhang2, zhang3}},
            {"class c2",
             [&](qm::Recordset& rs) { store.openForClass(rs, "c2"); },
             {"B01|赵六|<null>|" + own(*kind) + "|<null>"}},
            {"department d1 (no record of its own student)",
             [&](qm::Recordset& rs) { store.openForClass(rs, "d1"); },
             {}},
            {"student s9", [&](qm::Recordset& rs) { store.openForStudent(rs, "s9"); }, {zhang1, zhang2, zhang3}},
            {"student without records", [&](qm::Recordset& rs) { store.openForStudent(rs, "sA"); }, {}},
            {"student of no row", [&](qm::Recordset& rs) { store.openForStudent(rs, "nobody"); }, {}},
            {"none", [&](qm::Recordset& rs) { store.openNone(rs); }, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            qm::Recordset rs;
            c.open(rs);
            // Every column the grid and the editor need, with or without rows.
            for (const QString& field : {QString("ID"), QString("StuID"), QString("StuNo"), QString("StuName"),
                                         date(*kind), text(*kind, 0), text(*kind, 1)})
                EXPECT_GE(rs.fieldIndex(field), 0) << field.toStdString();
            // The lists are compared with their order, so this checks the sorting as well as the
            // choice of records.
            EXPECT_EQ(setRows(*kind, rs), c.rows);
        }

        // What the window mirrors into the set stays there: the table is not written.
        const QStringList before = table(*kind);
        qm::Recordset rs;
        store.openForStudent(rs, "s9");
        // In this mode changes stay in the set. The edits that follow cover a changed row, an
        // added one and two deletions, and the snapshot must still match after all of them.
        EXPECT_EQ(rs.lockMode(), qm::LockMode::BatchOptimistic);
        rs.setValue(text(*kind, 0), "改了");
        rs.update();
        rs.addNew();
        rs.setValue("ID", "local");
        rs.setValue("StuID", "s9");
        rs.update();
        qm::deleteAndMoveOn(rs);
        rs.moveFirst();
        qm::deleteAndMoveOn(rs);
        EXPECT_EQ(table(*kind), before);
    }
}

// Reading whole and reading in pages are two routes to the same rows. For every choice the pages,
// put together, must equal the unpaged set, with no row lost, repeated or moved at a page
// boundary.
TEST_P(RecordStoreTest, PagesReadTheGridsRowsInItsOrderWhateverThePageSize)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        const struct
        {
            const char* what;
            qm::PagedStatement paged;
            std::function<void(qm::Recordset&)> open;
        } cases[] = {
            {"class c1", store.pagedForClass("c1"), [&](qm::Recordset& rs) { store.openForClass(rs, "c1"); }},
            {"class c2", store.pagedForClass("c2"), [&](qm::Recordset& rs) { store.openForClass(rs, "c2"); }},
            {"department d1", store.pagedForClass("d1"), [&](qm::Recordset& rs) { store.openForClass(rs, "d1"); }},
            {"student s9", store.pagedForStudent("s9"), [&](qm::Recordset& rs) { store.openForStudent(rs, "s9"); }},
            {"none", store.pagedNone(), [&](qm::Recordset& rs) { store.openNone(rs); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            qm::Recordset whole;
            c.open(whole);
            // Class c1 has five rows: a page size of 1 puts a boundary after each of them, 2
            // leaves a short last page, and 50 takes them all at once.
            for (int pageRows : {1, 2, 50}) {
                qm::Recordset rs;
                // The query works on the set, so the set is declared first and destroyed last.
                qm::PagedQuery pages(rs, pageRows);
                pages.open(conn(), c.paged);
                EXPECT_EQ(rs.lockMode(), qm::LockMode::BatchOptimistic);
                // An upper bound and not an exact count, since a choice can have fewer rows than a
                // page, or none.
                EXPECT_LE(rs.recordCount(), pageRows);
                // The guard ends the loop should canFetchMore never turn false, so the test fails
                // at the next check instead of hanging. Five rows in pages of one stay well below
                // 20.
                for (int guard = 0; pages.canFetchMore() && guard < 20; ++guard)
                    pages.fetchMore();
                EXPECT_FALSE(pages.canFetchMore());
                EXPECT_EQ(setRows(*kind, rs), setRows(*kind, whole)) << pageRows;
            }
        }

        // A column's order, the grid's own order breaking ties; empty values last
        // going up, first going down.
        const QString own10 = "10|李四|<null>|" + own(*kind) + "|<null>", nine = "10|李四|2023-09-01|九月|<null>",
                      may = "9|张三|2024-05-01|五月|<null>", jan = "9|张三|2024-01-01|一月|甲",
                      undated = "9|张三|<null>|无日期|<null>";
        // Going down by the second text, the four rows without one come first, in the grid's
        // order, and jan with "甲" is last. Going down by name, 张三's rows lead but are still may,
        // jan, undated and not reversed. An empty field name means the grid's own order.
        const struct
        {
            QString field;
            Qt::SortOrder order;
            QStringList rows;
        } orders[] = {
            {date(*kind), Qt::AscendingOrder, {nine, jan, may, own10, undated}},
            {date(*kind), Qt::DescendingOrder, {own10, undated, may, jan, nine}},
            {"StuName", Qt::AscendingOrder, {nine, own10, may, jan, undated}}, // lǐ before zhāng
            {"StuName", Qt::DescendingOrder, {may, jan, undated, nine, own10}},
            {text(*kind, 1), Qt::DescendingOrder, {nine, own10, may, undated, jan}},
            {"", Qt::AscendingOrder, {nine, own10, may, jan, undated}},
        };
        for (const auto& o : orders)
            for (int pageRows : {1, 2, 50}) {
                qm::Recordset rs;
                qm::PagedQuery pages(rs, pageRows);
                pages.open(conn(), store.pagedForClass("c1"));
                // The first page has already been read in the grid's order here. Sorting must
                // replace it, or its rows would appear twice in the result.
                pages.sortBy(o.field, o.order);
                for (int guard = 0; pages.canFetchMore() && guard < 20; ++guard)
                    pages.fetchMore();
                EXPECT_EQ(setRows(*kind, rs), o.rows)
                    << o.field.toStdString() << " " << int(o.order) << " " << pageRows;
            }

        // Read again down to a record, which is current; one gone leaves the first page.
        qm::Recordset rs;
        // With pages of one row, s9a is the fourth in the class, after s10a, the college's own
        // record and s9c. Reading down to it therefore loads 4 rows and stops at index 3, counted
        // from 0.
        qm::PagedQuery pages(rs, 1);
        pages.open(conn(), store.pagedForClass("c1"));
        pages.reopenAt("s9a");
        EXPECT_EQ(rs.recordCount(), 4);
        EXPECT_EQ(rs.currentRow(), 3);
        EXPECT_EQ(pages.currentKey(), "s9a");
        // This record is in the table, but its student does not exist, so the class never yields
        // it. The set falls back to its first page, a single row.
        pages.reopenAt("ghost");
        EXPECT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.currentRow(), 0);
    }
}

TEST_P(RecordStoreTest, AddStoresTheValuesAsGivenUnderANewIdentifier)
{
    // Holds what could be damaged on the way to the database: both kinds of quotes, a percent
    // sign, a character that takes two UTF-16 units, and a length of over 4000 characters.
    const QString quoted = QStringLiteral("引号'\"、百分号 100% 和 😀 ") + QString(4000, QChar(u'长'));
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        // Null and empty text are different results: an invalid date and a column left out are
        // stored as null, while "" stays an empty text. So "<null>||" is a null date followed by
        // two empty texts, and spaces at either end are kept.
        const struct
        {
            const char* what;
            QVariantMap values;
            QString stored; // date|text|text
        } cases[] = {
            {"texts as typed",
             {{date(*kind), "2024-06-01"}, {text(*kind, 0), quoted}, {text(*kind, 1), "  前后有空格  "}},
             "2024-06-01|" + quoted + "|  前后有空格  "},
            {"no date, empty texts",
             {{date(*kind), QVariant()}, {text(*kind, 0), ""}, {text(*kind, 1), ""}},
             "<null>||"},
            {"columns left out are null", {{date(*kind), "2024-06-02"}}, "2024-06-02|<null>|<null>"},
        };
        QStringList before = table(*kind);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const QVariantMap stored = store.add("sA", c.values);
            QStringList keys{"ID", "StuID", date(*kind), text(*kind, 0), text(*kind, 1)};
            // A QVariantMap returns its keys in sorted order, so the expected names are sorted
            // too. They show that the store hands back the whole record, including columns the
            // caller left out.
            keys.sort();
            EXPECT_EQ(stored.keys(), keys);
            const QString id = stored.value("ID").toString();
            // The identifier is made by the store and not given by the caller: exactly 20 digits.
            EXPECT_TRUE(QRegularExpression("^[0-9]{20}$").match(id).hasMatch()) << id.toStdString();
            EXPECT_EQ(rowsOf(*kind, id), QStringList{id + "|sA|" + c.stored});
            EXPECT_EQ(joined(*kind, stored), id + "|sA|" + c.stored);
            // The new row joins the expected contents, so the final comparison allows for the
            // added records and nothing else.
            before << rowsOf(*kind, id);
        }
        // Both lists are sorted again by the same string comparison. The new rows were appended at
        // the end of one, and the database may order text differently from QString.
        before.sort();
        QStringList after = table(*kind);
        after.sort();
        EXPECT_EQ(after, before) << "nothing else was written";
    }
}

TEST_P(RecordStoreTest, ChangeStoresTheGivenColumnsOfThatRecordOnly)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        // The cases build on each other and must stay in this order: each starts from what the one
        // before stored. After the first, taking the date away leaves "五月改|乙" as it was, and an
        // empty map changes nothing but still returns the full record.
        const struct
        {
            const char* what;
            QVariantMap values;
            QString stored; // ID|StuID|date|text|text
        } cases[] = {
            {"every column",
             {{date(*kind), "2024-05-02"}, {text(*kind, 0), "五月改"}, {text(*kind, 1), "乙"}},
             "s9c|s9|2024-05-02|五月改|乙"},
            {"the date taken away", {{date(*kind), QVariant()}}, "s9c|s9|<null>|五月改|乙"},
            {"one text", {{text(*kind, 1), ""}}, "s9c|s9|<null>|五月改|"},
            {"nothing", {}, "s9c|s9|<null>|五月改|"},
        };
        QStringList others = table(*kind);
        // The bar belongs to the prefix so that the ID is matched in full.
        others.removeIf([](const QString& row) { return row.startsWith("s9c|"); });
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const QVariantMap stored = store.change("s9c", c.values);
            EXPECT_EQ(rowsOf(*kind, "s9c"), QStringList{c.stored});
            EXPECT_EQ(joined(*kind, stored), c.stored);
            QStringList now = table(*kind);
            now.removeIf([](const QString& row) { return row.startsWith("s9c|"); });
            // The rest of the table is checked after each case, which would show an update that
            // reached more than the one record.
            EXPECT_EQ(now, others);
        }
    }
}

TEST_P(RecordStoreTest, AChangeMeetsWhatAnotherUserChangedSinceTheEditorShowedTheRecord)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        // "nothing" runs an UPDATE that sets a column to its own value, so what counts as a change
        // is a different value and not the mere write. "a text" alters the second text while the
        // editor changes the first: that is a conflict too, although the two do not touch the same
        // column.
        const struct
        {
            const char* what;
            QString meanwhile; // what another user does after the browser read s9c
            bool changed;
        } cases[] = {
            {"nothing", QStringLiteral("UPDATE %1 SET %2 = %2 WHERE ID = 's9c'").arg(kind->table, text(*kind, 0)),
             false},
            {"another record",
             QStringLiteral("UPDATE %1 SET %2 = '他人' WHERE ID = 's9b'").arg(kind->table, text(*kind, 0)), false},
            {"a text", QStringLiteral("UPDATE %1 SET %2 = '他人' WHERE ID = 's9c'").arg(kind->table, text(*kind, 1)),
             true},
            {"the date taken away",
             QStringLiteral("UPDATE %1 SET %2 = NULL WHERE ID = 's9c'").arg(kind->table, date(*kind)), true},
        };
        const QVariantMap values{{text(*kind, 0), "我的"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // The grid's row, its names in lower case as PostgreSQL spells them.
            const QList<QVariantList> read =
                qmtest::rows(settings(), QStringLiteral("SELECT ID, %1, %2, %3 FROM %4 WHERE ID = 's9c'")
                                             .arg(date(*kind), text(*kind, 0), text(*kind, 1), kind->table));
            // The next lines index the first row, so the test must stop here if there is none.
            ASSERT_EQ(read.size(), 1);
            // The record as the editor showed it, read anew for each case, so that changes left by
            // an earlier case do not count as a conflict.
            const QVariantMap shown{{"id", read[0][0]},
                                    {date(*kind).toLower(), read[0][1]},
                                    {text(*kind, 0).toLower(), read[0][2]},
                                    {text(*kind, 1).toLower(), read[0][3]}};
            // The other user's write has to fall between reading the shown values and the store's
            // change; that gap is what the test is about.
            qmtest::execute(settings(), c.meanwhile);
            const QStringList before = table(*kind);
            const auto outcome = store.change("s9c", values, shown);
            // The transaction must be closed on both outcomes, also when the store refuses to
            // write.
            EXPECT_FALSE(conn().inTransaction());
            EXPECT_EQ(std::holds_alternative<qm::Changed>(outcome), c.changed);
            if (c.changed) {
                EXPECT_EQ(table(*kind), before) << "No writes nothing";
                // Called without the shown values, the store has nothing to compare and writes
                // over the other user's change.
                store.change("s9c", values); // Yes writes all the same
            }
            // Field 3, counted from 0, of "ID|StuID|date|text|text" is the first text. Both ways
            // end with the user's own value stored, either at once or after the second call.
            EXPECT_EQ(rowsOf(*kind, "s9c").value(0).section('|', 3, 3), "我的");
        }
        // A record deleted meanwhile is still a missing row.
        const QVariantMap shown{{"ID", "s9b"}};
        qmtest::execute(settings(), QStringLiteral("DELETE FROM %1 WHERE ID = 's9b'").arg(kind->table));
        const QStringList before = table(*kind);
        // The missing row is reported as an error and not as a Changed result, so a caller has to
        // handle the two separately.
        EXPECT_QM_ERROR(store.change("s9b", values, shown), ErrorCode::RowNotFound);
        EXPECT_EQ(table(*kind), before);
    }
}

TEST_P(RecordStoreTest, AColumnThatIsNoValueColumnIsRefusedAndNothingIsWritten)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        const QStringList before = table(*kind);
        // ID and StuID are real columns of the table but not values a caller may set, StuName
        // belongs to the student, and Unknown exists nowhere.
        for (const char* column : {"StuID", "ID", "StuName", "Unknown"}) {
            SCOPED_TRACE(column);
            // A permitted column goes along with the refused one, to show that the call is turned
            // down as a whole and the permitted value is not stored either.
            const QVariantMap values{{text(*kind, 0), "改"}, {column, "s10"}};
            EXPECT_QM_ERROR(store.add("s9", values), ErrorCode::UnknownField);
            EXPECT_QM_ERROR(store.change("s9a", values), ErrorCode::UnknownField);
        }
        // One comparison after all eight calls, an add and a change for each of the four columns.
        EXPECT_EQ(table(*kind), before);
    }
}

TEST_P(RecordStoreTest, DeleteRemovesThatRecordOnly)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        QStringList expected = table(*kind);
        expected.removeIf([](const QString& row) { return row.startsWith("s9b|"); });
        EXPECT_TRUE(store.remove("s9b"));
        EXPECT_EQ(table(*kind), expected);
        // A second removal returns false and raises nothing, unlike a change to a missing record,
        // which fails with RowNotFound.
        EXPECT_FALSE(store.remove("s9b")) << "gone already";
        EXPECT_EQ(table(*kind), expected);
    }
}

// Another user (a connection of its own) deletes a row between the window's read
// and the store's write.
TEST_P(RecordStoreTest, WhatAnotherUserDeletedMeanwhileIsNeitherChangedNorFiledUnder)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->table);
        RecordStore store(conn(), *kind);
        const QVariantMap values{{date(*kind), "2024-07-01"}, {text(*kind, 0), "后来"}, {text(*kind, 1), ""}};
        // In the first two cases the record itself disappears, in the third the student it would
        // be filed under. The store must notice both, since a record added for a deleted student
        // would be in the table but show up in no class.
        const struct
        {
            const char* what;
            const char* table; // what the other user deletes from
            const char* key;
            const char* id;
            std::function<void()> write;
        } cases[] = {
            {"the editor opens on a deleted record", kind->table, "ID", "s9a", [&] { store.requireRecord("s9a"); }},
            {"a record changed after its deletion", kind->table, "ID", "s9c", [&] { store.change("s9c", values); }},
            {"a record added for a deleted student", "students", "StuID", "s10", [&] { store.add("s10", values); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            qmtest::execute(settings(), QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(c.table, c.key), {c.id});
            // Taken after the other user's deletion, so the comparison also catches a write that
            // would bring the deleted record back.
            const QStringList before = table(*kind);
            EXPECT_QM_ERROR(c.write(), ErrorCode::RowNotFound);
            EXPECT_EQ(table(*kind), before) << "nothing stored, nothing brought back";
            // A failed write must not leave its transaction open, as the next case uses the same
            // connection.
            EXPECT_FALSE(conn().inTransaction());
        }
        store.requireRecord("s9b");                                     // still there: no failure
        // The students are shared by the three kinds, so the next round needs s10 to delete again.
        // The deleted records need no such repair, because each kind has a table of its own.
        qmtest::College(settings()).student("s10", "c1", "10", "李四"); // back for the next kind
    }
}

// Eight tests on two databases make sixteen runs, so the expected orders and null rules above have
// to hold on both.
INSTANTIATE_TEST_SUITE_P(Backends, RecordStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
