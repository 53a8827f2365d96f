// What every handler and editor relies on: the guard, transactions and row edits
// that leave nothing half-done, the duplicate check, and the row locks that keep a
// delete and an insert beneath the same row from both succeeding.

#include "session/Editing.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/Transaction.h"
#include "domain/Session.h"
#include "session/FieldMap.h"
#include "session/Guard.h"
#include "support/College.h"
#include "support/WindowTest.h"

#include <QLineEdit>

using qmtest::Db;

namespace {

class EditingTest : public qmtest::SessionTest
{
protected:
    qint64 classes() { return qmtest::scalar(settings(), "SELECT COUNT(*) FROM Classes").toLongLong(); }
    void addClass(qm::Connection& conn, const QString& id)
    {
        conn.execute("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, '0')", {id, "班" + id});
    }
    // A failure that is no SQL error: the row another user deleted.
    static void failAsGone() { qm::requireRow(qm::session::Conn(), "students", "StuID", "nobody"); }
};

TEST_P(EditingTest, TheGuardRollsBackOnlyTheTransactionItsWorkBegan)
{
    qm::Connection& conn = qm::session::Conn();
    // The caller's transaction stays the caller's: its row is committed after the
    // guarded work failed, and the failure is shown once.
    {
        qm::Transaction outer(conn);
        addClass(conn, "c1");
        EXPECT_FALSE(qm::ui::guard(nullptr, [&] { failAsGone(); }));
        EXPECT_TRUE(conn.inTransaction());
        outer.commit();
    }
    EXPECT_EQ(classes(), 1);
    EXPECT_EQ(messages().texts(), (QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))}));
    // A transaction the work began and left open is rolled back.
    messages().clear();
    EXPECT_FALSE(qm::ui::guard(nullptr, [&] {
        conn.beginTrans();
        addClass(conn, "c2");
        failAsGone();
    }));
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(classes(), 1);
    EXPECT_EQ(messages().texts().size(), 1);
}

TEST_P(EditingTest, WhatWasNotCommittedOrWrittenIsUndone)
{
    qm::Connection& conn = qm::session::Conn();
    EXPECT_THROW(
        {
            qm::Transaction t(conn);
            addClass(conn, "c1");
            failAsGone();
            t.commit();
        },
        qm::Error);
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_EQ(classes(), 0);

    qmtest::College(settings()).cls("c2", "原名");
    qm::Recordset rs;
    rs.open(conn, "SELECT * FROM Classes", {}, qm::LockMode::Optimistic);
    EXPECT_THROW(
        {
            qm::RowEdit edit(rs);
            rs.setValue("ClassName", "新名");
            failAsGone();
            edit.update();
        },
        qm::Error);
    EXPECT_FALSE(rs.editPending());
    EXPECT_EQ(rs.value("ClassName").toString(), "原名");
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT ClassName FROM Classes").toString(), "原名");
}

TEST_P(EditingTest, TakenElsewhereFoldsLetterCaseAlikeOnEveryBackend)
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
        const bool taken = c.scopeClass
                               ? qm::takenElsewhere(qm::session::Conn(), "students", "StuNo", c.value, "StuID", own,
                                                    "ClassID", c.scopeClass)
                               : qm::takenElsewhere(qm::session::Conn(), "students", "StuNo", c.value, "StuID", own);
        EXPECT_EQ(taken, c.taken);
    }
}

// Two users: one deletes a class, the other files a student beneath it. While the
// one holds the class, the other cannot take it; afterwards it sees it gone.
TEST_P(EditingTest, ADeleteAndAnInsertBeneathTheSameRowExcludeEachOther)
{
    qmtest::College(settings()).cls("c1", "软件1班");
    qm::Connection& deleting = qm::session::Conn();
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

TEST(FieldMapShow, AValueWiderThanItsBoxShowsFromItsStart)
{
    QLineEdit box;
    box.resize(60, 24);
    box.show();
    qm::ui::showValue(&box, qm::FieldKind::Text, QStringLiteral("学院学生管理规定（2024年修订）"));
    EXPECT_EQ(box.cursorPosition(), 0);
    qm::ui::showValue(&box, qm::FieldKind::Number, 87.8);
    EXPECT_EQ(box.text(), "87.8");
}

INSTANTIATE_TEST_SUITE_P(Backends, EditingTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
