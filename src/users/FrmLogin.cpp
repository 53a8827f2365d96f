/*
 * Checks the typed user and password through UserStore and either fills the session or counts a
 * failure. An unknown user and a wrong password share one counter, while an empty user name or a
 * database failure leaves it alone. On success the session's user and the connection's acting user
 * are set before loggedIn() is emitted, so whatever answers that signal finds both in place.
 */
#include "users/FrmLogin.h"

#include "ui_FrmLogin.h"

#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "controls/Twips.h"
#include "data/Connection.h"
#include "data/Log.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "users/UserStore.h"

namespace {
constexpr int kMaxAttempts = 3;
}

FrmLogin::FrmLogin(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::FrmLogin>())
{
    m_ui->setupUi(this);
    // A fixed dialog without close box or minimise/maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    // Each dimension takes the larger of the layout's hint and the given size, so wider fonts do
    // not get their text cut off.
    setFixedSize(sizeHint().expandedTo(QSize(qm::ui::twips(3900), qm::ui::twips(2595))));
    qm::ui::maskPassword(m_ui->txtPwd);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmLogin::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmLogin::reject);
}

FrmLogin::~FrmLogin() = default;

void FrmLogin::showEvent(QShowEvent* event)
{
    // Each showing starts with empty boxes, but m_failures is kept: hiding and showing the dialog
    // gives no new attempts.
    m_ui->txtUser->clear();
    m_ui->txtPwd->clear();
    m_ui->txtUser->setFocus();
    QDialog::showEvent(event);
}

void FrmLogin::reject()
{
    // QDialog::reject() is deliberately not called, as cancelling here ends the run instead of
    // just hiding the dialog.
    qm::session::shutdown();
}

void FrmLogin::onOk()
{
    const QString typedUser = m_ui->txtUser->text();
    const QString typedPwd = m_ui->txtPwd->text();
    if (typedUser.isEmpty()) {
        qm::ui::notice(this, QStringLiteral("请输入用户名"));
        m_ui->txtUser->setFocus();
        return;
    }

    const std::optional<qm::UserStore::Login> login =
        qm::ui::guarded(this, [&] { return qm::UserStore(qm::session::Conn()).logIn(typedUser, typedPwd); });
    if (!login)
        return; // a database failure: its message was shown, nothing is counted

    switch (login->outcome) {
    case qm::UserStore::LoginOutcome::UnknownUser:
        qm::ui::notice(this, QStringLiteral("用户编号不存在"));
        m_ui->txtUser->setFocus();
        countFailure();
        return;
    case qm::UserStore::LoginOutcome::WrongPassword:
        qm::ui::notice(this, QStringLiteral("密码错误"));
        m_ui->txtPwd->setFocus();
        countFailure();
        return;
    case qm::UserStore::LoginOutcome::Success:
        break;
    }

    qm::session::CurUserNo = typedUser;
    qm::session::CurUserName = login->user.userName;
    // The stores log their changes under the number as stored, set once here.
    qm::session::Conn().setActingUser(login->user.userNo);
    qm::log::write(qm::log::Level::Info, QStringLiteral("login: %1").arg(typedUser));
    // deleteLater() and not delete: this slot runs inside the button's clicked signal and the
    // object is still in use until control returns to the event loop. The dialog must therefore be
    // created with new.
    hide();
    deleteLater();
    emit qm::session::events().loggedIn();
}

void FrmLogin::countFailure()
{
    ++m_failures;
    // Failures 1 and 2 return here and leave the dialog open; the third goes on to the shutdown.
    if (m_failures < kMaxAttempts)
        return;
    qm::ui::notice(this, QStringLiteral("您已经三次尝试进入本系统，均不成功，系统将关闭"));
    qm::session::shutdown();
}
