// The login dialog driven offscreen against a prepared database of each backend.
#include "domain/PasswordHash.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "support/WindowTest.h"
#include "users/FrmLogin.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// Compared whole, so wording and punctuation count. In order they say that three attempts failed
// and the system will close, that the user number does not exist, that the password is wrong, and
// that a user name is needed.
const QString kTooMany = QStringLiteral("您已经三次尝试进入本系统，均不成功，系统将关闭");
const QString kUnknown = QStringLiteral("用户编号不存在");
const QString kWrong = QStringLiteral("密码错误");
const QString kNoUser = QStringLiteral("请输入用户名");

// A hash made by argon2-cffi, so that reading a hash another tool wrote is tested too.
QString foreignHash(const QString& password)
{
    // The password goes through standard input as UTF-8, and end='' keeps a newline out of the
    // stored hash. If Python or its argon2 module is missing, the result is empty.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import sys\nfrom argon2 import PasswordHasher\n"
                             "print(PasswordHasher().hash(sys.stdin.buffer.read().decode('utf-8')), end='')")});
    py.write(password.toUtf8());
    py.closeWriteChannel();
    py.waitForFinished(30000);
    return QString::fromUtf8(py.readAllStandardOutput());
}

// Each user inserted here stands for one form of stored password: a hash of our own, null, clear
// text, a damaged hash and a hash from another tool. The rows go in over a separate connection,
// before any dialog exists.
class LoginTest : public qmtest::SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this test the inserts would run against a database that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString sql = QStringLiteral("INSERT INTO Users (UserNo, UserName, UserPwd) VALUES (?, ?, ?)");
        qmtest::execute(settings(), sql,
                        {QStringLiteral("Admin"), QStringLiteral("系统管理员"), qm::hashPassword("admin-pw")});
        qmtest::execute(settings(), sql, {QStringLiteral("Nullpwd"), QVariant(), QVariant()});
        qmtest::execute(settings(), sql,
                        {QStringLiteral("Clear"), QStringLiteral("旧用户"), QStringLiteral("Secret 1")});
        qmtest::execute(
            settings(), sql,
            {QStringLiteral("Broken"), QStringLiteral("坏"), QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$garbage")});
        qmtest::execute(settings(), sql,
                        {QStringLiteral("Pyhash"), QStringLiteral("外"), foreignHash(QStringLiteral("密码😀"))});
        connect();
    }

    void connect()
    {
        // m_context is the receiver, so the connection ends with the fixture and the lambda cannot
        // touch a destroyed one.
        QObject::connect(&qm::session::events(), &qm::session::Events::loggedIn, &m_context, [this] { ++m_logins; });
    }

    // Works through the real controls, so a click may close the dialog; a caller making several
    // attempts has to look at it again before each.
    void attempt(FrmLogin* dialog, const QString& user, const QString& pwd)
    {
        child<QLineEdit>(dialog, "txtUser")->setText(user);
        child<QLineEdit>(dialog, "txtPwd")->setText(pwd);
        QTest::mouseClick(child<QPushButton>(dialog, "cmdOk"), Qt::LeftButton);
    }

    // Reads over a connection of its own, so it sees what was really stored and not what the
    // session holds. A null password comes back as an empty string.
    QString storedPassword(const QString& user)
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT UserPwd FROM Users WHERE UserNo = ?"), {user})
            .toString();
    }

    QObject m_context;
    int m_logins = 0;
};

// One login story on one dialog. The messages are those of all attempts together, in order, and
// curUserNo is the session's user number at the end.
struct Attempts
{
    const char* name;
    QList<QPair<QString, QString>> attempts;
    QStringList messages;
    bool loggedIn;
    int shutdowns;
    QString curUserNo;
};

TEST_P(LoginTest, AttemptSequences)
{
    // Unknown numbers and wrong passwords share one count. In the first case nobody makes 1, ghost
    // 2 and Admin with a wrong password 3, so kWrong is followed by kTooMany and one shutdown. The
    // empty-number case makes four attempts, one more than that limit, to show that they do not
    // count.
    const Attempts cases[] = {
        {"two unknown numbers and a wrong password end the run",
         {{"nobody", ""}, {"ghost", ""}, {"Admin", "wrong"}},
         {kUnknown, kUnknown, kWrong, kTooMany},
         false,
         1,
         ""},
        {"two failures then a success log in",
         {{"nobody", ""}, {"Admin", "bad"}, {"Admin", "admin-pw"}},
         {kUnknown, kWrong},
         true,
         0,
         "Admin"},
        {"an empty number is never counted",
         {{"", ""}, {"", ""}, {"", ""}, {"", "x"}},
         {kNoUser, kNoUser, kNoUser, kNoUser},
         false,
         0,
         ""},
        {"the number in other letter case is kept as typed", {{"aDMIN", "admin-pw"}}, {}, true, 0, "aDMIN"},
        {"quotes are plain text", {{"' or '1'='1", "x"}, {"Admin' --", "x"}}, {kUnknown, kUnknown}, false, 0, ""},
        {"wildcards and backslashes are plain text",
         {{"Adm%", "admin-pw"}, {"Adm\\in", "admin-pw"}},
         {kUnknown, kUnknown},
         false,
         0,
         ""},
        {"Chinese and emoji numbers", {{"管理员😀", ""}}, {kUnknown}, false, 0, ""},
        {"a malformed hash is a wrong password, not a clear value",
         {{"Broken", "$argon2id$v=19$m=65536,t=2,p=1$garbage"}},
         {kWrong},
         false,
         0,
         ""},
        {"a clear value matches exactly", {{"Clear", "secret 1"}, {"Clear", "Secret 1"}}, {kWrong}, true, 0, "Clear"},
        {"a null password is the empty password", {{"Nullpwd", ""}}, {}, true, 0, "Nullpwd"},
        {"a hash written by another tool", {{"Pyhash", "密码😀"}}, {}, true, 0, "Pyhash"},
    };
    for (const Attempts& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        // Clears what the case before left in the session; otherwise a failed login could still
        // show that case's user number.
        qm::session::resetSession();
        if (!qm::session::Conn().isOpen())
            qm::session::Conn().open(); // a case that ended the run closed it
        // Both counters run on through the whole test, so each case compares differences and not
        // totals.
        const int loginsBefore = m_logins;
        const int shutdownsBefore = shutdowns();
        // The dialog may be deleted while the attempts run; QPointer then turns null, and the
        // delete at the end of the loop does nothing.
        QPointer<FrmLogin> dialog = new FrmLogin;
        dialog->show();
        for (const auto& [user, pwd] : c.attempts)
            if (dialog && dialog->isVisible())
                attempt(dialog, user, pwd);
        EXPECT_EQ(messages().texts(), c.messages);
        EXPECT_EQ(m_logins - loginsBefore, c.loggedIn ? 1 : 0);
        EXPECT_EQ(shutdowns() - shutdownsBefore, c.shutdowns);
        EXPECT_EQ(qm::session::CurUserNo, c.curUserNo);
        if (c.loggedIn) {
            EXPECT_FALSE(dialog && dialog->isVisible());
        }
        delete dialog.data();
    }
    // Holds because Pyhash is the last case; a successful case added after it changes the expected
    // name.
    EXPECT_EQ(qm::session::CurUserName, QStringLiteral("外")); // the name of the last user logged in
}

TEST_P(LoginTest, SuccessSetsTheSessionAndReplacesClearValues)
{
    QPointer<FrmLogin> dialog = new FrmLogin;
    dialog->show();
    attempt(dialog, "Clear", "Secret 1");
    EXPECT_EQ(qm::session::CurUserName, QStringLiteral("旧用户"));
    // The login itself must have replaced the clear text by a hash. The prefix shows its kind, and
    // argon2Verifies checks with another implementation that it still stands for the same
    // password.
    const QString clearNow = storedPassword("Clear");
    EXPECT_TRUE(clearNow.startsWith("$argon2id$")) << clearNow.toStdString();
    EXPECT_TRUE(qmtest::argon2Verifies(clearNow, "Secret 1"));
    delete dialog.data();

    dialog = new FrmLogin;
    dialog->show();
    attempt(dialog, "Nullpwd", "");
    // The user's name is null in the table and reaches the session as an empty string.
    EXPECT_EQ(qm::session::CurUserName, QString());
    // A null password is replaced as well, by a hash of the empty text.
    const QString nullNow = storedPassword("Nullpwd");
    EXPECT_TRUE(nullNow.startsWith("$argon2id$"));
    EXPECT_TRUE(qmtest::argon2Verifies(nullNow, ""));
    delete dialog.data();

    // The replaced value still lets the same text in.
    dialog = new FrmLogin;
    dialog->show();
    attempt(dialog, "Clear", "Secret 1");
    EXPECT_EQ(qm::session::CurUserNo, QStringLiteral("Clear"));
    // Covers all three logins, since the messages are not cleared between them.
    EXPECT_TRUE(messages().texts().isEmpty());
    delete dialog.data();
}

TEST_P(LoginTest, CancelAndEscapeEndTheRunWithoutAQuestion)
{
    // Each turn uses a new dialog on the stack, once left with the Cancel button and once with the
    // Escape key.
    for (const bool escape : {false, true}) {
        const int before = shutdowns();
        FrmLogin dialog;
        dialog.show();
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(&dialog, "cmdCancel"), Qt::LeftButton);
        // Exactly one more, so a shutdown run twice for one exit would fail too.
        EXPECT_EQ(shutdowns(), before + 1);
    }
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(LoginTest, TheDialogAsShown)
{
    FrmLogin dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("身份验证"));
    auto* user = child<QLineEdit>(&dialog, "txtUser");
    auto* pwd = child<QLineEdit>(&dialog, "txtPwd");
    EXPECT_EQ(child<QLabel>(&dialog, "Label1")->buddy(), user);
    EXPECT_EQ(child<QLabel>(&dialog, "Label2")->buddy(), pwd);
    // The wide gap between the two characters is part of the text, so changing its spaces breaks
    // the comparison.
    EXPECT_EQ(child<QLabel>(&dialog, "Label2")->text(), QStringLiteral("密　  码"));
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
    const QString hint = child<QLabel>(&dialog, "Label3")->text();
    EXPECT_TRUE(hint.contains("Admin"));
    // The hint names the account but must not give away the password that SetUp stored for it.
    EXPECT_FALSE(hint.contains("admin-pw"));
    EXPECT_TRUE(child<QPushButton>(&dialog, "cmdOk")->isDefault());
    // Both boxes take at most 20 characters.
    QTest::keyClicks(user, QString(25, QLatin1Char('u')));
    // 25 key presses against a limit of 20 show that the surplus is dropped.
    QTest::keyClicks(pwd, QString(25, QLatin1Char('p')));
    EXPECT_EQ(user->text().size(), 20);
    EXPECT_EQ(pwd->text().size(), 20);
    // With no close button on the frame, the ways out are those the other tests go through.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_P(LoginTest, ADatabaseFailureIsShownAndNotCounted)
{
    FrmLogin dialog;
    dialog.show();
    // Dropped over another connection after the dialog is up, so that the login's own statement
    // fails while the session connection stays open.
    qmtest::execute(settings(), QStringLiteral("DROP TABLE Users"));
    // Three attempts would reach the limit if database failures counted, so no shutdown afterwards
    // proves that they do not.
    for (int i = 0; i < 3; ++i)
        attempt(&dialog, "Admin", "admin-pw");
    EXPECT_EQ(shutdowns(), 0);
    // ASSERT and not EXPECT, because first() below must not be called on an empty list.
    ASSERT_EQ(messages().shown().size(), 3);
    EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Warning);
    EXPECT_EQ(messages().last(), qm::standardMessage(int(qm::ErrorCode::StatementFailed)));
    EXPECT_TRUE(dialog.isVisible());
}

// Each test runs once per backend, with names ending in /SQLite or /PostgreSQL; the second kind
// skips when no server is configured.
INSTANTIATE_TEST_SUITE_P(Backends, LoginTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
