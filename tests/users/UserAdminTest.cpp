// User administration and password change, driven offscreen on each backend. Every
// stored password is checked with argon2-cffi and by logging in through FrmLogin.
#include "controls/RecordGrid.h"
#include "data/Recordset.h"
#include "domain/PasswordHash.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"
#include "users/FrmLogin.h"
#include "users/FrmPwdEdit.h"
#include "users/FrmUser.h"
#include "users/FrmUserUpdate.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// Fills the Users table with three accounts, then works FrmUser, FrmUserUpdate and FrmPwdEdit
// through their widgets as a person would and compares three views of the outcome: the recorded
// messages, the grid and the table itself. The table is read and prepared with direct SQL, so a
// form that shows one thing and stores another is noticed. The helpers share the recorded messages
// and the session values, which is why the tests check messages before they call logsIn. Many
// tests build on the rows left by their earlier steps, so the order of steps and table entries
// matters.
class UserAdminTest : public qmtest::SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be asked for here. Without the check the inserts would run against a database that may
        // not have been prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        addUser("Admin", "系统管理员", qm::hashPassword("admin-pw"));
        addUser("Teacher1", "张老师", qm::hashPassword("t1-pw"));
        // Teacher2 holds plain text instead of a hash, standing for accounts stored before
        // hashing. Tests that need this value must not log in as Teacher2 first.
        addUser("Teacher2", "李老师", "clear-old");
        // The session is set by hand, so the tests start as Admin without going through the login
        // dialog.
        qm::session::CurUserNo = "Admin";
        qm::session::CurUserName = "系统管理员";
    }

    void addUser(const QString& no, const QString& name, const QVariant& pwd)
    {
        // The values are bound, so quotes and percent signs need no escaping, and a null QVariant
        // stores NULL as the password.
        qmtest::execute(settings(), "INSERT INTO Users (UserNo, UserName, UserPwd) VALUES (?, ?, ?)", {no, name, pwd});
    }

    QList<QVariantList> users()
    {
        return qmtest::rows(settings(), "SELECT UserNo, UserName FROM Users ORDER BY UserNo");
    }

    QString stored(const QString& no)
    {
        // A NULL password comes back as an empty string here, so this helper cannot tell the two
        // apart.
        return qmtest::scalar(settings(), "SELECT UserPwd FROM Users WHERE UserNo = ?", {no}).toString();
    }

    // Logs in through the real dialog; the session values are restored afterwards.
    bool logsIn(const QString& no, const QString& pwd)
    {
        // The dialog overwrites the session on success. The caller's own user is kept so that a
        // login check in the middle of a test does not change who is working.
        const QString keepNo = qm::session::CurUserNo, keepName = qm::session::CurUserName;
        const QStringList before = messages().texts();
        FrmLogin login;
        login.show();
        child<QLineEdit>(&login, "txtUser")->setText(no);
        child<QLineEdit>(&login, "txtPwd")->setText(pwd);
        QTest::mouseClick(child<QPushButton>(&login, "cmdOk"), Qt::LeftButton);
        // Both conditions count. When the tested user is already the session's user, as with Admin
        // in ChangingUsers, the number matches beforehand and the closed dialog decides. The
        // comparison respects letter case, so callers pass the number as it is stored.
        const bool ok = !login.isVisible() && qm::session::CurUserNo == no;
        // Messages recorded before the call are gone after it as well, so a caller checks its own
        // messages first. ChangingUsers relies on this: after its failed login the next refusal is
        // expected to be the sole message.
        messages().clear();
        for (const QString& t : before)
            Q_UNUSED(t);
        qm::session::CurUserNo = keepNo;
        qm::session::CurUserName = keepName;
        return ok;
    }

    // The grid row texts, in grid order.
    static QStringList gridNumbers(FrmUser& w)
    {
        QStringList out;
        auto* grid = w.findChild<qm::ui::RecordGrid*>("DataGrid1");
        // Reads the model and not the table, so rows that are out of date or out of number order
        // appear just as the window holds them. Column 0 is the user number.
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 0).data().toString();
        return out;
    }

    static int selectedRow(FrmUser& w)
    {
        auto* grid = w.findChild<qm::ui::RecordGrid*>("DataGrid1");
        const auto rows = grid->selectionModel()->selectedRows();
        // -1 means that no row is selected.
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    // Opens the editor with a click, fills it and presses 确定; `check` looks at it afterwards.
    void edit(FrmUser& w, const char* button, const QString& no, const QString& name, const QString& pwd,
              std::function<void(QDialog*)> check = {})
    {
        // The first function makes the click that opens the dialog, the second works on the dialog
        // while it is open. The result tells whether a dialog appeared at all.
        const bool opened =
            qmtest::driveModal([&] { QTest::mouseClick(child<QPushButton>(&w, button), Qt::LeftButton); },
                               [&](QDialog& d) {
                                   auto* number = child<QLineEdit>(&d, "txtUserNo");
                                   // setText also works on a disabled box, so without this test
                                   // the helper would enter a number that nobody could type. For
                                   // Admin the passed number is therefore dropped.
                                   if (number->isEnabled())
                                       number->setText(no);
                                   child<QLineEdit>(&d, "txtUserName")->setText(name);
                                   child<QLineEdit>(&d, "txtPwd")->setText(pwd);
                                   // The check runs after this click but while the dialog object
                                   // still exists, so it can ask whether the editor closed or
                                   // stayed open.
                                   QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                   if (check)
                                       check(&d);
                               });
        EXPECT_TRUE(opened);
    }

    void selectRow(FrmUser& w, int row)
    {
        auto* grid = w.findChild<qm::ui::RecordGrid*>("DataGrid1");
        grid->selectRow(row);
    }
};

TEST_P(UserAdminTest, AddingUsers)
{
    FrmUser w;
    w.show();
    EXPECT_EQ(gridNumbers(w), (QStringList{"Admin", "Teacher1", "Teacher2"}));
    // The rows run in order against one window, and accepted users stay for the following rows. A
    // number of blanks alone is refused, while \" 王五 \" keeps its outer blanks. \"teacher1\"
    // collides with the stored Teacher1.
    const struct
    {
        const char* what;
        QString no, name, pwd;
        QString message; // empty: the user is added
    } cases[] = {
        {"blank number", "   ", "某人", "", "请输入用户编号"},
        {"blank name", "u1", "  ", "", "请输入用户名称"},
        {"number taken in other letter case", "teacher1", "某人", "", "用户编号 teacher1 已经存在"},
        {"quotes, percent, backslash", "O'Brien%\\", "李 \"四\"", "pw'1%", ""},
        {"blanks kept, empty password", " 王五 ", " 王五 ", "", ""},
        {"Chinese and emoji", "教师😀", "赵老师", "密码", ""},
    };
    QStringList expectedGrid = gridNumbers(w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refused rows never reach logsIn, which would clear the messages, so their message has to
        // be removed here before the next row.
        messages().clear();
        bool stayedOpen = false;
        edit(w, "cmdAdd", c.no, c.name, c.pwd, [&](QDialog* d) { stayedOpen = d->isVisible(); });
        EXPECT_EQ(messages().texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(stayedOpen, !c.message.isEmpty());
        if (c.message.isEmpty()) {
            expectedGrid << c.no; // shown as the last row, out of number order
            const QList<QVariantList> row =
                qmtest::rows(settings(), "SELECT UserName, UserPwd FROM Users WHERE UserNo = ?", {c.no});
            // Stops the test before row[0] is read from an empty result.
            ASSERT_EQ(row.size(), 1);
            EXPECT_EQ(row[0][0].toString(), c.name);
            // The prefix shows that a hash was stored, the next check that it belongs to this
            // password. An empty password is hashed like others and does not stay empty in the
            // table.
            EXPECT_TRUE(row[0][1].toString().startsWith("$argon2id$"));
            EXPECT_TRUE(qmtest::argon2Verifies(row[0][1].toString(), c.pwd));
            EXPECT_TRUE(logsIn(c.no, c.pwd));
        }
        EXPECT_EQ(gridNumbers(w), expectedGrid);
    }
    // Three users from SetUp plus the three accepted rows; the three refused ones added nothing.
    EXPECT_EQ(users().size(), 6);
}

TEST_P(UserAdminTest, UserNumbersAreNoLongerThanTheLoginTakes)
{
    // Goes straight into the table because the editor would not accept 25 characters.
    const QString longer(25, QChar(u'长'));
    addUser(longer, "旧用户", "");
    FrmUser w;
    w.show();
    // Typing stops at 20 characters, the length the login box takes, so every user
    // created here can log in.
    QString typed;
    EXPECT_TRUE(qmtest::driveModal([&] { QTest::mouseClick(child<QPushButton>(&w, "cmdAdd"), Qt::LeftButton); },
                                   [&](QDialog& d) {
                                       auto* number = child<QLineEdit>(&d, "txtUserNo");
                                       number->setFocus();
                                       // Key presses meet the length limit as a person would: 25
                                       // are sent and the box keeps the first 20.
                                       QTest::keyClicks(number, QString(25, QChar(u'x')));
                                       typed = number->text();
                                   }));
    EXPECT_EQ(typed, QString(20, QChar(u'x')));
    // A longer number stored before still shows whole.
    selectRow(w, int(gridNumbers(w).indexOf(longer)));
    // The long number's row is looked up and not assumed, since its place depends on how the
    // backend sorts it.
    QString shown;
    EXPECT_TRUE(qmtest::driveModal([&] { QTest::mouseClick(child<QPushButton>(&w, "cmdEdit"), Qt::LeftButton); },
                                   [&](QDialog& d) { shown = child<QLineEdit>(&d, "txtUserNo")->text(); }));
    EXPECT_EQ(shown, longer);
}

TEST_P(UserAdminTest, ChangingUsers)
{
    FrmUser w;
    w.show();
    QString adminName;
    // Declared after adminName and so destroyed before it, which ends the connection while the
    // captured string still exists. The events object is shared and would otherwise keep a handler
    // that refers to a dead variable.
    QObject context;
    QObject::connect(&qm::session::events(), &qm::session::Events::curUserNameChanged, &context,
                     [&](const QString& n) { adminName = n; });

    // Admin: the number box is disabled, the name reaches the status bar, an empty password keeps it.
    selectRow(w, 0);
    bool numberDisabled = false;
    // \"ignored\" is never entered because the box is disabled. The later login with \"admin-pw\"
    // shows that the empty password box left the stored hash alone.
    edit(w, "cmdEdit", "ignored", "校长", "",
         [&](QDialog* d) { numberDisabled = !child<QLineEdit>(d, "txtUserNo")->isEnabled(); });
    EXPECT_TRUE(numberDisabled);
    EXPECT_EQ(adminName, "校长");
    // Admin is the session's user, so a change of its name has to reach the session as well as the
    // signal.
    EXPECT_EQ(qm::session::CurUserName, "校长");
    EXPECT_TRUE(logsIn("Admin", "admin-pw"));

    // A change of letter case only is written without a duplicate check; a typed password replaces the old one.
    selectRow(w, 1);
    edit(w, "cmdEdit", "TEACHER1", "张老师", "new-pw");
    EXPECT_TRUE(messages().texts().isEmpty());
    // Row 1 is still the same user, since the new letter case does not move it in the number
    // order.
    EXPECT_EQ(users()[1][0].toString(), "TEACHER1");
    EXPECT_TRUE(qmtest::argon2Verifies(stored("TEACHER1"), "new-pw"));
    EXPECT_TRUE(logsIn("TEACHER1", "new-pw"));
    EXPECT_FALSE(logsIn("TEACHER1", "t1-pw"));

    // Renumbering onto another user's number is refused; nothing is written.
    selectRow(w, 2);
    edit(w, "cmdEdit", "admin", "李老师", "");
    EXPECT_EQ(messages().texts(), QStringList{"用户编号 admin 已经存在"});
    // The clear text is still there to compare because nobody has logged in as Teacher2 in this
    // test.
    EXPECT_EQ(stored("Teacher2"), "clear-old");

    // The grid shows what was stored, each row in its place.
    auto* grid = w.findChild<qm::ui::RecordGrid*>("DataGrid1");
    EXPECT_EQ(qmtest::modelRows(*grid->model()), (QStringList{"Admin|校长", "TEACHER1|张老师", "Teacher2|李老师"}));
    // The literal rows show the expected content; the comparison with a fresh query shows that the
    // grid did not drift from the table.
    EXPECT_EQ(qmtest::modelRows(*grid->model()),
              qmtest::joinedRows(settings(), "SELECT UserNo, UserName FROM Users ORDER BY UserNo"));

    // A user deleted by another user meanwhile: the editor does not open, the grid stays.
    messages().clear();
    // The delete goes past the window, whose grid still lists the user at row 2. The click on
    // cmdEdit is what discovers the missing row.
    qmtest::execute(settings(), "DELETE FROM Users WHERE UserNo = 'Teacher2'");
    selectRow(w, 2);
    EXPECT_FALSE(qmtest::driveModal([&] { QTest::mouseClick(child<QPushButton>(&w, "cmdEdit"), Qt::LeftButton); },
                                    [](QDialog&) {}));
    EXPECT_EQ(messages().texts(), QStringList{qm::standardMessage(int(qm::ErrorCode::RowNotFound))});
    EXPECT_EQ(gridNumbers(w), (QStringList{"Admin", "TEACHER1", "Teacher2"}));
}

TEST_P(UserAdminTest, DeletingUsers)
{
    // A fourth user with a NULL password, so that the steps below have a middle row and a last row
    // to delete.
    addUser("Teacher3", "王老师", QVariant());
    FrmUser w;
    w.show();
    // Admin cannot be deleted; No changes nothing.
    selectRow(w, 0);
    QTest::mouseClick(child<QPushButton>(&w, "cmdDel"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), QStringList{"Admin用户不能删除"});
    messages().clear();
    selectRow(w, 1);
    // The answer must be queued before the click, because the question is asked while the click is
    // being handled.
    messages().answerNext(qm::ui::Answer::No);
    QTest::mouseClick(child<QPushButton>(&w, "cmdDel"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), QStringList{"确实要删除当前记录吗?"});
    EXPECT_EQ(users().size(), 4);

    // A middle row: the following row becomes current. The last row: the new last row.
    const struct
    {
        int select;
        QStringList gridAfter;
        int currentAfter;
    } steps[] = {
        {1, {"Admin", "Teacher2", "Teacher3"}, 1},
        {2, {"Admin", "Teacher2"}, 1},
        {1, {"Admin"}, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.gridAfter.join(",").toStdString());
        selectRow(w, s.select);
        messages().answerNext(qm::ui::Answer::Yes);
        QTest::mouseClick(child<QPushButton>(&w, "cmdDel"), Qt::LeftButton);
        EXPECT_EQ(gridNumbers(w), s.gridAfter);
        EXPECT_EQ(selectedRow(w), s.currentAfter);
        // The grid's selection and the recordset's current row are separate states and must agree,
        // or the next command would act on another user than the one highlighted.
        EXPECT_EQ(w.rsUser().currentRow(), s.currentAfter);
        EXPECT_EQ(users().size(), s.gridAfter.size());
    }
}

TEST_P(UserAdminTest, AnEmptyTableRefusesChangeAndDelete)
{
    qmtest::execute(settings(), "DELETE FROM Users");
    FrmUser w;
    w.show();
    // Clicked without driveModal, because both commands must stop at a message before an editor or
    // a question appears.
    QTest::mouseClick(child<QPushButton>(&w, "cmdEdit"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&w, "cmdDel"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), (QStringList{"没有可修改的记录", "没有可删除的记录"}));
}

TEST_P(UserAdminTest, AFailedWriteKeepsTheInputAndWritesNothing)
{
    FrmUser w;
    w.show();
    // Dropped after the window has loaded its rows, so the list is filled and the insert is the
    // step that fails.
    qmtest::execute(settings(), "DROP TABLE Users");
    QString kept;
    edit(w, "cmdAdd", "u9", "某人", "pw", [&](QDialog* d) {
        // The text is taken only from an editor that is still visible, so \"u9\" below proves both
        // that it stayed open and that the input survived.
        if (d->isVisible())
            kept = child<QLineEdit>(d, "txtUserNo")->text();
    });
    EXPECT_EQ(kept, "u9");
    ASSERT_EQ(messages().shown().size(), 1);
    EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Warning);
    EXPECT_EQ(gridNumbers(w), (QStringList{"Admin", "Teacher1", "Teacher2"}));
}

// --- password change ---

struct PwdCase
{
    const char* what;
    // Becomes the session's user for the case; FrmPwdEdit takes the number from there.
    const char* user;
    QString oldPwd, new1, new2;
    QString message; // empty: stored
};

TEST_P(UserAdminTest, ChangingTheOwnPassword)
{
    // The order matters: three refused attempts leave \"t1-pw\" valid for the fourth case, which
    // then replaces it.
    const PwdCase cases[] = {
        {"wrong old password", "Teacher1", "nope", "a", "a", "原密码错误，请重新输入"},
        {"old password in other letter case", "Teacher1", "T1-PW", "a", "a", "原密码错误，请重新输入"},
        {"repetition differs in letter case", "Teacher1", "t1-pw", "abc", "ABC", "新密码和确认密码不相同，请重新确认"},
        {"a new password", "Teacher1", "t1-pw", "新密码 1", "新密码 1", ""},
        {"an older clear value as the old password", "Teacher2", "clear-old", "x'%\\", "x'%\\", ""},
        {"an empty new password", "Admin", "admin-pw", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        // Must be set before the dialog is created, since the dialog is expected to show this
        // number in a box that cannot be edited.
        qm::session::CurUserNo = QString::fromUtf8(c.user);
        const QString before = stored(c.user);
        FrmPwdEdit dialog;
        dialog.show();
        EXPECT_EQ(child<QLineEdit>(&dialog, "txtUserNo")->text(), qm::session::CurUserNo);
        EXPECT_FALSE(child<QLineEdit>(&dialog, "txtUserNo")->isEnabled());
        child<QLineEdit>(&dialog, "txtOldPwd")->setText(c.oldPwd);
        child<QLineEdit>(&dialog, "txtNewPwd1")->setText(c.new1);
        child<QLineEdit>(&dialog, "txtNewPwd2")->setText(c.new2);
        QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
        EXPECT_EQ(messages().texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(dialog.isVisible(), !c.message.isEmpty());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(qmtest::argon2Verifies(stored(c.user), c.new1));
            EXPECT_TRUE(logsIn(c.user, c.new1));
        } else {
            // The stored text must be identical, so a refused change may not even write a new hash
            // of the same password.
            EXPECT_EQ(stored(c.user), before);
        }
    }
}

TEST_P(UserAdminTest, PasswordChangeForAUserGoneMeanwhileOrCancelled)
{
    qm::session::CurUserNo = "Teacher1";
    {
        // The block destroys the cancelled dialog before the second one is opened. The login check
        // in it also empties the messages, so the last expectation sees just those of the second
        // dialog.
        FrmPwdEdit dialog;
        dialog.show();
        child<QLineEdit>(&dialog, "txtOldPwd")->setText("t1-pw");
        QTest::mouseClick(child<QPushButton>(&dialog, "cmdCancel"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(logsIn("Teacher1", "t1-pw"));
    }
    // Renumbered by the administrator from another running copy.
    qmtest::execute(settings(), "UPDATE Users SET UserNo = 'Teacher9' WHERE UserNo = 'Teacher1'");
    // The session still says Teacher1, which no longer exists in the table. The dialog opens all
    // the same and the missing user is reported on cmdOk.
    FrmPwdEdit dialog;
    dialog.show();
    child<QLineEdit>(&dialog, "txtOldPwd")->setText("t1-pw");
    QTest::mouseClick(child<QPushButton>(&dialog, "cmdOk"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), QStringList{"用户编号不存在"});
}

TEST_P(UserAdminTest, NewPasswordBoxesTakeTwentyCharacters)
{
    FrmPwdEdit pwd;
    for (const char* box : {"txtNewPwd1", "txtNewPwd2"}) {
        auto* e = child<QLineEdit>(&pwd, box);
        QTest::keyClicks(e, QString(25, 'x'));
        EXPECT_EQ(e->text().size(), 20);
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    }
    // Add mode has no existing user to load, hence the empty number.
    FrmUserUpdate update(qm::ui::EditorMode::Add, QString());
    auto* e = child<QLineEdit>(&update, "txtPwd");
    QTest::keyClicks(e, QString(25, 'x'));
    EXPECT_EQ(e->text().size(), 20);
}

// Runs the whole suite once for each backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, UserAdminTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
