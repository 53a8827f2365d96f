// The users' store on each backend: the login check and the replacement of older
// clear passwords, the list, adding, changing and deleting users, and the change of
// one's own password, with a second connection acting as another user.

#include "users/UserStore.h"
#include "data/Recordset.h"
#include "domain/PasswordHash.h"
#include "support/TestDb.h"

#include <QThread>

#include <functional>
#include <optional>
#include <thread>

using qm::ErrorCode;
using qm::UserStore;
using qmtest::Db;

namespace {

// Calls UserStore directly, without windows, and checks both what it returns and what the table
// holds afterwards. The store works on the fixture's connection, while preparation, outside
// changes and checks go through separate statements made with settings(), so what they see has
// really been committed. Table-driven tests run their rows in order on one database, and later
// rows often need what earlier ones wrote. Refusals come back as values such as Taken or Changed,
// and a missing row as a RowNotFound error.
class UserStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addUser("Admin", "系统管理员", qm::hashPassword("admin-pw"));
        addUser("Teacher1", "张老师", qm::hashPassword("t1-pw"));
        addUser("Teacher2", "李老师", "clear-old");
        // NULL in both name and password, to pin down that the store reads them as an empty name
        // and the empty password.
        addUser("Nullpwd", QVariant(), QVariant());
    }

    void addUser(const QString& no, const QVariant& name, const QVariant& pwd)
    {
        qmtest::execute(settings(), "INSERT INTO Users (UserNo, UserName, UserPwd) VALUES (?, ?, ?)", {no, name, pwd});
    }
    // As another user would, on a connection of its own.
    void meanwhile(const QString& sql, const QVariantList& params = {}) { qmtest::execute(settings(), sql, params); }

    QStringList users() { return qmtest::joinedRows(settings(), "SELECT UserNo, UserName FROM Users ORDER BY UserNo"); }
    // Returned as a QVariant and not as text, so that the value can be handed to the hash
    // functions and compared just as it was stored.
    QVariant stored(const QString& no)
    {
        return qmtest::scalar(settings(), "SELECT UserPwd FROM Users WHERE UserNo = ?", {no});
    }
    // The stored value is a hash, and of this password.
    bool holdsHashOf(const QString& no, const QString& password)
    {
        // The form is tested separately so that a clear value left in the table cannot pass,
        // whatever verifyPassword makes of it.
        const QVariant value = stored(no);
        return qm::isHashForm(value) && qm::verifyPassword(password, value);
    }

    // A new store for every call: nothing can be carried over in the object, so what one call
    // passes on to the next lies in the database or the connection.
    UserStore store() { return UserStore(conn()); }
};

// --- login ---

TEST_P(UserStoreTest, LoginOutcomesAndTheUserAsStored)
{
    // Begins like a real hash but has no valid remainder. It must not be taken for clear text, or
    // typing the stored string itself would log in.
    addUser("Broken", "坏", "$argon2id$v=19$m=65536,t=2,p=1$garbage");
    const struct
    {
        const char* what;
        QString no, pwd;
        UserStore::LoginOutcome outcome;
        QString storedNo, name;
    } cases[] = {
        {"hash", "Admin", "admin-pw", UserStore::LoginOutcome::Success, "Admin", "系统管理员"},
        {"number in other letter case: the stored one comes back", "aDMIN", "admin-pw",
         UserStore::LoginOutcome::Success, "Admin", "系统管理员"},
        {"password in other letter case", "Admin", "ADMIN-PW", UserStore::LoginOutcome::WrongPassword},
        {"unknown number", "nobody", "", UserStore::LoginOutcome::UnknownUser},
        {"quotes are plain text", "Admin' --", "x", UserStore::LoginOutcome::UnknownUser},
        {"wildcards are plain text", "Adm%", "admin-pw", UserStore::LoginOutcome::UnknownUser},
        {"a malformed hash matches nothing, not even itself", "Broken", "$argon2id$v=19$m=65536,t=2,p=1$garbage",
         UserStore::LoginOutcome::WrongPassword},
        {"a clear value in other letter case", "Teacher2", "Clear-old", UserStore::LoginOutcome::WrongPassword},
        {"a clear value exactly", "Teacher2", "clear-old", UserStore::LoginOutcome::Success, "Teacher2", "李老师"},
        {"the replaced value lets the same text in", "Teacher2", "clear-old", UserStore::LoginOutcome::Success,
         "Teacher2", "李老师"},
        {"null is the empty password, not any", "Nullpwd", "x", UserStore::LoginOutcome::WrongPassword},
        {"null is the empty password; no name", "Nullpwd", "", UserStore::LoginOutcome::Success, "Nullpwd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Failed rows carry no stored number, so the typed one is used. For an unknown user both
        // readings find no row and compare equal.
        const QVariant before = stored(c.storedNo.isEmpty() ? c.no : c.storedNo);
        const UserStore::Login login = store().logIn(c.no, c.pwd);
        EXPECT_EQ(login.outcome, c.outcome);
        EXPECT_EQ(login.user.userNo, c.storedNo);
        EXPECT_EQ(login.user.userName, c.name);
        // Three outcomes for the stored value: a failure leaves it alone, a success against a hash
        // leaves it alone too, and a success against a clear or NULL value turns it into a hash of
        // what was typed.
        if (c.outcome != UserStore::LoginOutcome::Success)
            EXPECT_EQ(stored(c.no), before) << "a failed login writes nothing";
        else if (qm::isHashForm(before))
            EXPECT_EQ(stored(c.storedNo), before) << "a hash is kept";
        else
            EXPECT_TRUE(holdsHashOf(c.storedNo, c.pwd)) << "a clear value is replaced by its hash";
    }
}

TEST_P(UserStoreTest, AClearValueIsReplacedOnlyWhileItIsStillStored)
{
    // Each row hands over the value a login would have read earlier and first lets another user
    // change the table. The Nullpwd rows follow on from each other: NULL becomes 'new', then '',
    // then 'other', then the row is deleted.
    const struct
    {
        const char* what;
        QString no;
        QVariant clearValue; // what the login read
        QString meanwhile;   // what another user did since
        bool replaced;
        QVariant storedAfter; // when not replaced
    } cases[] = {
        {"unchanged", "Teacher2", "clear-old", "", true},
        {"set by another user since", "Nullpwd", QVariant(),
         "UPDATE Users SET UserPwd = 'new' WHERE UserNo = 'Nullpwd'", false, "new"},
        {"an empty text is not null", "Nullpwd", QVariant(), "UPDATE Users SET UserPwd = '' WHERE UserNo = 'Nullpwd'",
         false, ""},
        {"a different clear value", "Nullpwd", "", "UPDATE Users SET UserPwd = 'other' WHERE UserNo = 'Nullpwd'", false,
         "other"},
        {"deleted since", "Nullpwd", "other", "DELETE FROM Users WHERE UserNo = 'Nullpwd'", false, QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.meanwhile.isEmpty())
            meanwhile(c.meanwhile);
        // True is expected only if the stored value is still the one passed in. NULL and '' count
        // as different here, although both stand for an empty password at login.
        EXPECT_EQ(store().replaceClearPassword(c.no, c.clearValue, "typed"), c.replaced);
        if (c.replaced)
            EXPECT_TRUE(holdsHashOf(c.no, "typed"));
        else
            EXPECT_EQ(stored(c.no), c.storedAfter);
    }
}

TEST_P(UserStoreTest, AFailedReplacementDoesNotStopTheLogin)
{
    // The store cannot write (the column refuses every value); the login still succeeds.
    if (GetParam() == Db::PostgreSQL)
        meanwhile("ALTER TABLE Users ADD CONSTRAINT no_hash CHECK (UserNo <> 'Teacher2' OR UserPwd = 'clear-old')");
    else
        meanwhile("CREATE TRIGGER no_writes BEFORE UPDATE ON Users BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // PostgreSQL accepts the new constraint because Teacher2's row still meets it; a hash would
    // not. On SQLite the trigger aborts any update of the table. Either way the replacement inside
    // logIn fails after the password has already matched.
    const UserStore::Login login = store().logIn("Teacher2", "clear-old");
    EXPECT_EQ(login.outcome, UserStore::LoginOutcome::Success);
    // The clear value stays, so the user can log in with it again.
    EXPECT_EQ(stored("Teacher2"), QVariant("clear-old"));
}

// --- the list ---

TEST_P(UserStoreTest, TheListShowsNumbersAndNamesAndItsChangesStayInTheCopy)
{
    qm::Recordset rs;
    store().openUsers(rs);
    QStringList shown;
    // Reads the recordset's columns in the same order as the SELECT in users(), so both lists can
    // be compared as text.
    for (int row = 0; row < rs.recordCount(); ++row)
        shown << qmtest::joined({rs.valueAt(row, 0), rs.valueAt(row, 1)});
    EXPECT_EQ(shown, users());
    EXPECT_EQ(rs.fieldCount(), 2) << "no password leaves the store";
    // Edits, deletes and adds rows in the recordset, calling update() where a write would be
    // expected. None of it may reach the table, because changes to users have to go through add,
    // change and remove with their checks.
    rs.setCurrentRow(1);
    rs.setValue("UserName", "只在表格里");
    rs.update();
    rs.deleteCurrent();
    rs.addNew();
    rs.setValue("UserNo", "Ghost");
    rs.update();
    EXPECT_EQ(users(), shown);
}

TEST_P(UserStoreTest, TheUserAsStoredOrGone)
{
    // Looked up in another letter case; the number comes back as stored, not as asked for.
    const UserStore::User user = store().user("teacher1");
    EXPECT_EQ(user.userNo, "Teacher1");
    EXPECT_EQ(user.userName, "张老师");
    // A NULL name arrives as an empty string, so callers need no separate null check.
    EXPECT_EQ(store().user("Nullpwd").userName, "");
    EXPECT_QM_ERROR(store().user("nobody"), ErrorCode::RowNotFound);
}

// --- adding and changing ---

TEST_P(UserStoreTest, AddingUsers)
{
    const struct
    {
        const char* what;
        QString no, name, pwd;
        QString meanwhile; // another user stores this number first
        // Rows that leave out the last fields get an empty meanwhile and false.
        bool taken;
    } cases[] = {
        {"a new user", "u1", "某人", "pw"},
        {"the number in other letter case", "teacher1", "某人", "", "", true},
        {"a number stored by another user meanwhile", "LATE", "某人", "", "late", true},
        {"quotes, percent and backslash", "O'Brien%\\", "李 \"四\"", "pw'1%"},
        {"blanks kept, empty password", " 王五 ", " 王五 ", ""},
        {"non-ASCII letters", "ärger", "某人", "密码😀"},
        {"non-ASCII letters in other letter case", "ÄRGER", "某人", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.meanwhile.isEmpty())
            addUser(c.meanwhile, "别人", QVariant());
        // Taken after the other user's insert, so that a refused add is compared with a table that
        // already holds that row.
        const QStringList before = users();
        const auto result = store().add(c.no, c.name, c.pwd);
        if (c.taken) {
            // Has to be an assertion that stops: std::get on the wrong alternative throws.
            ASSERT_TRUE(std::holds_alternative<qm::Taken>(result));
            EXPECT_EQ(std::get<qm::Taken>(result).column, "UserNo");
            // Reports the number as typed, for example \"LATE\", and not the stored \"late\" it
            // collides with.
            EXPECT_EQ(std::get<qm::Taken>(result).value, c.no);
            EXPECT_EQ(users(), before);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<UserStore::User>(result));
        EXPECT_EQ(std::get<UserStore::User>(result).userNo, c.no);
        EXPECT_EQ(std::get<UserStore::User>(result).userName, c.name);
        EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT UserNo, UserName FROM Users WHERE UserNo = ?", {c.no}),
                  QStringList{c.no + "|" + c.name});
        EXPECT_TRUE(holdsHashOf(c.no, c.pwd));
    }
}

// The check finds the number free, then another user stores it before the insert:
// the uniqueness rule refuses the insert, and the store says taken.
TEST_P(UserStoreTest, ANumberStoredWhileTheAddIsUnderWayIsTaken)
{
    qm::Connection first;
    first.setSettings(settings());
    first.open();
    first.beginTrans();
    // Stays uncommitted for now, so a check on another connection cannot see the row yet.
    first.execute("INSERT INTO Users (UserNo, UserName) VALUES ('race', '先到')");

    // Written by the second thread and read after join(), which makes the access free of a race
    // without a lock.
    std::optional<std::variant<UserStore::User, qm::Taken>> result;
    std::optional<ErrorCode> error;
    std::thread second([&] {
        // A Qt SQL connection belongs to the thread that opened it.
        qm::Connection conn;
        conn.setSettings(settings());
        // An exception that left the thread function would end the whole program, so the error
        // code is carried out and checked after the join.
        try {
            conn.open();
            result = UserStore(conn).add("RACE", "后到", "pw");
        } catch (const qm::Error& e) {
            error = e.code();
        }
    });
    if (GetParam() == Db::PostgreSQL) {
        // Let the add reach its insert and wait on the first user's row.
        bool waiting = false;
        // Up to 1000 rounds with a pause of 10 ms, so about ten seconds plus the time of the
        // queries before giving up.
        for (int i = 0; i < 1000 && !waiting; ++i) {
            // A session waiting for a lock in this database is the sign that the add has passed
            // its own check and its insert is held up by the uncommitted row.
            waiting = qmtest::scalar(settings(), "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = "
                                                 "current_database() AND wait_event_type = 'Lock'")
                          .toInt() > 0;
            if (!waiting)
                QThread::msleep(10);
        }
        // Must not be an assertion that returns from the test: the thread would still be joinable,
        // and destroying it in that state terminates the program.
        EXPECT_TRUE(waiting) << "the add never waited for the first user";
    }
    // The commit has to come before the join. On PostgreSQL the add waits for this transaction to
    // end, so joining first would block both sides for good.
    first.commitTrans();
    second.join();
    ASSERT_FALSE(error.has_value()) << int(*error);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(std::holds_alternative<qm::Taken>(*result));
    // The value is the second user's spelling, while the table keeps the first user's \"race\".
    EXPECT_EQ(std::get<qm::Taken>(*result).value, "RACE");
    EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT UserNo, UserName FROM Users WHERE UserName = '先到' OR "
                                             "UserName = '后到'"),
              QStringList{"race|先到"});
}

TEST_P(UserStoreTest, ChangingUsers)
{
    const struct
    {
        const char* what;
        QString user; // whose current values the editor shows
        QString no, name;
        // Without a value the stored password is kept; an empty string is a new, empty password.
        // The two must not be merged.
        std::optional<QString> pwd;
        QString stillLogsIn; // the password that matches afterwards
        QString storedNo;    // empty: taken, nothing written
    } cases[] = {
        {"the name only; no password keeps it", "Teacher1", "Teacher1", "新名", std::nullopt, "t1-pw", "Teacher1"},
        {"the number in other letter case is no duplicate", "Teacher1", "TEACHER1", "新名", std::nullopt, "t1-pw",
         "TEACHER1"},
        {"a typed password replaces the old one", "TEACHER1", "TEACHER1", "新名", "new-pw", "new-pw", "TEACHER1"},
        {"an empty password is a password", "Teacher2", "Teacher2", "李老师", "", "", "Teacher2"},
        {"the administrator keeps its number", "Admin", "Boss", "校长", std::nullopt, "admin-pw", "Admin"},
        {"another user's number", "Teacher2", "admin", "李老师", "x", "", ""},
        {"another user's number in other letter case", "Teacher2", "NULLPWD", "李老师", "x", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = users();
        // Read under the old number before the change, because afterwards the user may be stored
        // under another spelling.
        const QVariant pwdBefore = stored(c.user);
        // The user is read again right before the change, so the values shown match the table and
        // the question about a change by somebody else does not arise here.
        const auto result = store().change(store().user(c.user), c.no, c.name, c.pwd);
        if (c.storedNo.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<qm::Taken>(result));
            EXPECT_EQ(std::get<qm::Taken>(result).value, c.no);
            EXPECT_EQ(users(), before);
            EXPECT_EQ(stored(c.user), pwdBefore);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<UserStore::User>(result));
        EXPECT_EQ(std::get<UserStore::User>(result).userNo, c.storedNo);
        EXPECT_EQ(std::get<UserStore::User>(result).userName, c.name);
        EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT UserNo, UserName FROM Users WHERE UserNo = ?", {c.storedNo}),
                  QStringList{c.storedNo + "|" + c.name});
        // A change of number must update the row and not leave a second one behind.
        EXPECT_EQ(users().size(), before.size());
        EXPECT_TRUE(qm::verifyPassword(c.stillLogsIn, stored(c.storedNo)));
        // With a typed password the value must have become a hash. Without one it must be the
        // identical stored text, so a new hash of the same password would fail as well.
        if (c.pwd)
            EXPECT_TRUE(qm::isHashForm(stored(c.storedNo)));
        else
            EXPECT_EQ(stored(c.storedNo), pwdBefore);
    }
}

TEST_P(UserStoreTest, AChangeOfAUserChangedMeanwhileIsRefusedOrAsked)
{
    const struct
    {
        const char* what;
        QString meanwhile;
        QString no;                   // what the editor stores
        std::optional<QString> taken; // else: the user is gone (RowNotFound) or changed
        QStringList after;            // Teacher1 or what became of it
        // Left out in the other rows, where it stays false.
        bool changed = false;         // Changed: asked, nothing written; Always writes
    } cases[] = {
        {"deleted", "DELETE FROM Users WHERE UserNo = 'Teacher1'", "Teacher1", std::nullopt, {}},
        {"renumbered",
         "UPDATE Users SET UserNo = 'Teacher9' WHERE UserNo = 'Teacher1'",
         "Teacher1",
         std::nullopt,
         {"Teacher9|张老师"}},
        {"renamed",
         "UPDATE Users SET UserName = '别人改的' WHERE UserNo = 'Teacher1'",
         "Teacher1",
         std::nullopt,
         {"Teacher1|别人改的"},
         true},
        {"its new number taken", "INSERT INTO Users (UserNo) VALUES ('t3')", "T3", "T3", {"Teacher1|张老师"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the same start for each row, since the previous one may have renumbered,
        // renamed or removed Teacher1. The password is stored clear so that a write is easy to
        // notice.
        qmtest::execute(settings(), "DELETE FROM Users WHERE UserNo <> 'Admin'");
        addUser("Teacher1", "张老师", "t1-pw");
        // Must be read before the other user's statement runs: it is the outdated state the store
        // has to compare with the table.
        const UserStore::User shown = store().user("Teacher1");
        meanwhile(c.meanwhile);
        if (c.taken) {
            const auto result = store().change(shown, c.no, "新名", QString("new"));
            ASSERT_TRUE(std::holds_alternative<qm::Taken>(result));
            EXPECT_EQ(std::get<qm::Taken>(result).value, *c.taken);
        } else if (c.changed) {
            EXPECT_TRUE(std::holds_alternative<qm::Changed>(store().change(shown, c.no, "新名", QString("new"))));
        } else {
            EXPECT_QM_ERROR(store().change(shown, c.no, "新名", QString("new")), ErrorCode::RowNotFound);
            // Always overrides another user's changes but cannot bring back a missing row, so a
            // deleted or renumbered user is an error in both modes.
            EXPECT_QM_ERROR(store().change(shown, c.no, "新名", QString("new"), qm::Overwrite::Always),
                            ErrorCode::RowNotFound);
        }
        const QString teachers = "SELECT UserNo, UserName FROM Users WHERE UserNo LIKE 'Teacher%' ORDER BY UserNo";
        // The pattern leaves out Admin and the 't3' inserted by the last row, so just Teacher1 or
        // its new number is compared.
        EXPECT_EQ(qmtest::joinedRows(settings(), teachers), c.after);
        // Refusals and errors must also end the transaction, or the shared connection would carry
        // it into the next call.
        EXPECT_FALSE(conn().inTransaction());
        if (c.changed) {
            EXPECT_EQ(stored("Teacher1"), QVariant("t1-pw"));
            // Yes: written all the same, over the other user's name.
            const auto result = store().change(shown, c.no, "新名", QString("new"), qm::Overwrite::Always);
            ASSERT_TRUE(std::holds_alternative<UserStore::User>(result));
            EXPECT_EQ(qmtest::joinedRows(settings(), teachers), QStringList{"Teacher1|新名"});
            EXPECT_TRUE(qm::verifyPassword("new", stored("Teacher1")));
        }
    }
    // Checks the last row, where the new number was taken: the password \"new\" must not have been
    // written either.
    EXPECT_EQ(stored("Teacher1"), QVariant("t1-pw"));
}

// --- deleting ---

TEST_P(UserStoreTest, DeletingUsers)
{
    const struct
    {
        QString no;
        // Three results are told apart: refused for the administrator, removed, and an error when
        // the row is already gone.
        std::optional<UserStore::Removal> removal; // none: gone already (RowNotFound)
        QStringList left;
    } cases[] = {
        {"Admin", UserStore::Removal::Refused, {"Admin", "Nullpwd", "Teacher1", "Teacher2"}},
        {"aDMIN", UserStore::Removal::Refused, {"Admin", "Nullpwd", "Teacher1", "Teacher2"}},
        {"teacher1", UserStore::Removal::Removed, {"Admin", "Nullpwd", "Teacher2"}},
        {"Teacher1", std::nullopt, {"Admin", "Nullpwd", "Teacher2"}},
        {"Nullpwd", UserStore::Removal::Removed, {"Admin", "Teacher2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.no.toStdString());
        // mayRemove answers from the number alone, so it still says yes for a user already
        // deleted. It must agree with remove about which numbers are refused.
        EXPECT_EQ(UserStore::mayRemove(c.no), c.removal != UserStore::Removal::Refused);
        if (c.removal)
            EXPECT_EQ(store().remove(c.no), *c.removal);
        else
            EXPECT_QM_ERROR(store().remove(c.no), ErrorCode::RowNotFound);
        QStringList left;
        for (const QVariantList& row : qmtest::rows(settings(), "SELECT UserNo FROM Users ORDER BY UserNo"))
            left << row.at(0).toString();
        EXPECT_EQ(left, c.left);
    }
}

// --- one's own password ---

TEST_P(UserStoreTest, ChangingTheOwnPassword)
{
    using Outcome = UserStore::PasswordChange;
    const struct
    {
        const char* what;
        QString no, oldPwd, new1, new2;
        Outcome outcome;
        QString meanwhile; // another user's change before the press of 确定
    } cases[] = {
        {"wrong old password", "Teacher1", "nope", "a", "a", Outcome::WrongOld},
        {"old password in other letter case", "Teacher1", "T1-PW", "a", "a", Outcome::WrongOld},
        {"a wrong old password is said before a differing repetition", "Teacher1", "nope", "a", "b", Outcome::WrongOld},
        {"repetition differs in letter case", "Teacher1", "t1-pw", "abc", "ABC", Outcome::Mismatch},
        {"a new password", "Teacher1", "t1-pw", "新密码 1", "新密码 1", Outcome::Stored},
        {"the number as typed at login", "teacher1", "新密码 1", "x'%\\", "x'%\\", Outcome::Stored},
        {"an older clear value as the old password", "Teacher2", "clear-old", "b", "b", Outcome::Stored},
        {"a null password as the empty old one", "Nullpwd", "", "", "", Outcome::Stored},
        {"changed by another session: the old one no longer matches", "Teacher2", "b", "c", "c", Outcome::WrongOld,
         "UPDATE Users SET UserPwd = 'other' WHERE UserNo = 'Teacher2'"},
        {"changed by another session: the new old one matches", "Teacher2", "other", "c", "c", Outcome::Stored},
        {"renumbered by the administrator", "Teacher2", "c", "d", "d", Outcome::NoUser,
         "UPDATE Users SET UserNo = 'Teacher9' WHERE UserNo = 'Teacher2'"},
        {"deleted", "Nullpwd", "", "d", "d", Outcome::NoUser, "DELETE FROM Users WHERE UserNo = 'Nullpwd'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.meanwhile.isEmpty())
            meanwhile(c.meanwhile);
        // Taken after the other user's change and with all columns, password included, so a
        // difference later can come only from changePassword.
        const QStringList before = qmtest::joinedRows(settings(), "SELECT * FROM Users ORDER BY UserNo");
        EXPECT_EQ(store().changePassword(c.no, c.oldPwd, c.new1, c.new2), c.outcome);
        if (c.outcome == Outcome::Stored)
            EXPECT_TRUE(holdsHashOf(c.no, c.new1));
        else
            EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT * FROM Users ORDER BY UserNo"), before);
        EXPECT_FALSE(conn().inTransaction());
    }
}

// The same expectations hold for both backends, so a difference in how they compare text, treat
// NULL or lock rows shows up as a failure under that backend's name.
INSTANTIATE_TEST_SUITE_P(Backends, UserStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
