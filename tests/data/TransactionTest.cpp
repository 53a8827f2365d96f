// A commit the database refuses (here a deferred reference to a row that is not
// there) is a failure that leaves nothing stored and the connection out of the
// transaction, on both backends: SQLite would otherwise keep the transaction open,
// and a later write would join a transaction that no longer commits.

#include "data/Transaction.h"
#include "support/TestDb.h"

using qmtest::Db;

namespace {

class RefusedCommitTest : public qmtest::PreparedDatabaseTest
{
};

TEST_P(RefusedCommitTest, EndsTheTransactionAndStoresNothing)
{
    if (GetParam() == Db::SQLite)
        conn().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    conn().execute(QStringLiteral("CREATE TABLE qm_parent (id INTEGER PRIMARY KEY)"));
    conn().execute(QStringLiteral("CREATE TABLE qm_child (pid INTEGER REFERENCES qm_parent (id) "
                                  "DEFERRABLE INITIALLY DEFERRED)"));
    const auto children = [&] { return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM qm_child")); };

    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "qm::Transaction" : "begin and commit by hand");
        if (guarded) {
            qm::Transaction transaction(conn());
            conn().execute(QStringLiteral("INSERT INTO qm_child (pid) VALUES (1)"));
            EXPECT_THROW(transaction.commit(), qm::Error);
        } else {
            conn().beginTrans();
            conn().execute(QStringLiteral("INSERT INTO qm_child (pid) VALUES (1)"));
            EXPECT_THROW(conn().commitTrans(), qm::Error);
        }
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(children().toInt(), 0);
    }

    // The connection goes on: the next transaction commits.
    conn().beginTrans();
    conn().execute(QStringLiteral("INSERT INTO qm_parent (id) VALUES (1)"));
    conn().execute(QStringLiteral("INSERT INTO qm_child (pid) VALUES (1)"));
    conn().commitTrans();
    EXPECT_EQ(children().toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, RefusedCommitTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
