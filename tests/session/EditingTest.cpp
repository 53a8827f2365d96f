// What every handler and editor relies on: the guard that shows a failure once and
// rolls back only what its work began, and the field map's boxes.

#include "session/Editing.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/RowChecks.h"
#include "data/Transaction.h"
#include "domain/Session.h"
#include "session/FieldMap.h"
#include "session/Guard.h"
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
