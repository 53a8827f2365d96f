// What every store relies on: transactions and row edits that leave nothing
// half-done, the duplicate check, and the row locks that keep a delete and an
// insert beneath the same row from both succeeding; on each backend.

#include "data/RowChecks.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "data/Transaction.h"
#include "support/College.h"
#include "support/TestDb.h"

using qmtest::Db;

namespace {

class RowChecksTest : public qmtest::PreparedDatabaseTest
{
protected:
    qint64 classes() { return qmtest::scalar(settings(), "SELECT COUNT(*) FROM Classes").toLongLong(); }
    void addClass(qm::Connection& conn, const QString& id)
    {
        conn.execute("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, '0')", {id, "班" + id});
    }
    // A failure that is no SQL error: the row another user deleted.
    static void failAsGone(qm::Connection& conn) { qm::requireRow(conn, "students", "StuID", "nobody"); }
};

TEST_P(RowChecksTest, WhatWasNotCommittedOrWrittenIsUndone)
{
    qm::Connection& db = conn();
    EXPECT_THROW(
        {
            qm::Transaction t(db);
            addClass(db, "c1");
            failAsGone(db);
            t.commit();
        },
        qm::Error);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(classes(), 0);

    qmtest::College(settings()).cls("c2", "原名");
    qm::Recordset rs;
    rs.open(db, "SELECT * FROM Classes", {}, qm::LockMode::Optimistic);
    EXPECT_THROW(
        {
            qm::RowEdit edit(rs);
            rs.setValue("ClassName", "新名");
            failAsGone(db);
            edit.update();
        },
        qm::Error);
    EXPECT_FALSE(rs.editPending());
    EXPECT_EQ(rs.value("ClassName").toString(), "原名");
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT ClassName FROM Classes").toString(), "原名");
}

TEST_P(RowChecksTest, TakenElsewhereFoldsLetterCaseAlikeOnEveryBackend)
{
    qmtest::College(settings())
        .student("s1", "c1", "Ä01", "甲")
        .student("s2", "c1", "ΟΔΟΣ", "乙")
        .student("s3", "c1", "Straße", "丙");
    const struct
    {
        const char* value;
        const char* ownKey; // null: adding
        const char* scopeClass;
        bool taken;
    } cases[] = {
        {"ä01", nullptr, nullptr, true},    {"Ä01", "s1", nullptr, false},        // its own row
        {"ä01", "s2", nullptr, true},       {"ä01", nullptr, "c2", false},        // only the rows of another class
        {"οδος", nullptr, nullptr, true},                                         // final sigma
        {"οδοσ", nullptr, nullptr, true},   {"STRASSE", nullptr, nullptr, false}, // ß folds to itself, not to ss
        {"STRAßE", nullptr, nullptr, true}, {"A01", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QVariant own = c.ownKey ? QVariant(QString(c.ownKey)) : QVariant();
        const bool taken = c.scopeClass ? qm::takenElsewhere(conn(), "students", "StuNo", c.value, "StuID", own,
                                                             "ClassID", c.scopeClass)
                                        : qm::takenElsewhere(conn(), "students", "StuNo", c.value, "StuID", own);
        EXPECT_EQ(taken, c.taken);
    }
}

// Two users: one deletes a class, the other files a student beneath it. While the
// one holds the class, the other cannot take it; afterwards it sees it gone.
TEST_P(RowChecksTest, ADeleteAndAnInsertBeneathTheSameRowExcludeEachOther)
{
    qmtest::College(settings()).cls("c1", "软件1班");
    qm::Connection& deleting = conn();
    qm::Connection filing;
    filing.setSettings(settings());
    ASSERT_NO_THROW(filing.open());
    // The second user gives up waiting after a moment instead of for good.
    filing.execute(GetParam() == Db::PostgreSQL ? "SET lock_timeout = '200ms'" : "PRAGMA busy_timeout = 200");

    qm::Transaction del(deleting);
    ASSERT_TRUE(deleting.lockRow("Classes", "ClassID", "c1", qm::Connection::RowLock::Update));
    EXPECT_THROW(
        {
            qm::Transaction t(filing);
            filing.lockRow("Classes", "ClassID", "c1", qm::Connection::RowLock::Share);
        },
        qm::Error);
    EXPECT_FALSE(filing.inTransaction());
    deleting.execute("DELETE FROM Classes WHERE ClassID = 'c1'");
    del.commit();

    qm::Transaction t(filing);
    EXPECT_FALSE(filing.lockRow("Classes", "ClassID", "c1", qm::Connection::RowLock::Share));
}

INSTANTIATE_TEST_SUITE_P(Backends, RowChecksTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
