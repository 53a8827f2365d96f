#include "users/FrmLogin.h"

#include "ui_FrmLogin.h"

#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/EditorDialog.h"
#include "data/Error.h"
#include "data/Log.h"
#include "controls/MessageBox.h"
#include "domain/PasswordHash.h"
#include "data/Recordset.h"
#include "controls/Twips.h"

namespace {
constexpr int kMaxAttempts = 3;
}

FrmLogin::FrmLogin(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::FrmLogin>())
{
    m_ui->setupUi(this);
    // A fixed dialog without close box or minimise/maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(sizeHint().expandedTo(QSize(qm::ui::twips(3900), qm::ui::twips(2595))));
    qm::ui::maskPassword(m_ui->txtPwd);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmLogin::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmLogin::reject);
}

FrmLogin::~FrmLogin() = default;

void FrmLogin::showEvent(QShowEvent* event)
{
    m_ui->txtUser->clear();
    m_ui->txtPwd->clear();
    m_ui->txtUser->setFocus();
    QDialog::showEvent(event);
}

void FrmLogin::reject()
{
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

    enum class Outcome
    {
        UnknownUser,
        WrongPassword,
        Success
    };
    Outcome outcome = Outcome::UnknownUser;
    QString storedUserNo;
    QString userName;
    bool clearValue = false;
    const bool looked = qm::ui::guard(this, [&] {
        qm::Recordset rs;
        rs.open(qm::session::Conn(), QStringLiteral("SELECT * FROM Users WHERE UserNo = ?"), {typedUser});
        if (rs.recordCount() == 0) {
            outcome = Outcome::UnknownUser;
            return;
        }
        const QVariant stored = rs.value(QStringLiteral("UserPwd"));
        if (!qm::verifyPassword(typedPwd, stored)) {
            outcome = Outcome::WrongPassword;
            return;
        }
        outcome = Outcome::Success;
        clearValue = !qm::isHashForm(stored);
        storedUserNo = rs.text(QStringLiteral("UserNo"));
        userName = rs.text(QStringLiteral("UserName"));
    });
    if (!looked)
        return; // a database failure: its message was shown, nothing is counted

    switch (outcome) {
    case Outcome::UnknownUser:
        qm::ui::notice(this, QStringLiteral("用户编号不存在"));
        m_ui->txtUser->setFocus();
        countFailure();
        return;
    case Outcome::WrongPassword:
        qm::ui::notice(this, QStringLiteral("密码错误"));
        m_ui->txtPwd->setFocus();
        countFailure();
        return;
    case Outcome::Success:
        break;
    }

    if (clearValue)
        replaceClearPassword(storedUserNo, typedPwd);
    qm::session::CurUserNo = typedUser;
    qm::session::CurUserName = userName;
    qm::log::write(qm::log::Level::Info, QStringLiteral("login: %1").arg(typedUser));
    hide();
    deleteLater();
    emit qm::session::events().loggedIn();
}

void FrmLogin::countFailure()
{
    ++m_failures;
    if (m_failures < kMaxAttempts)
        return;
    qm::ui::notice(this, QStringLiteral("您已经三次尝试进入本系统，均不成功，系统将关闭"));
    qm::session::shutdown();
}

void FrmLogin::replaceClearPassword(const QString& storedUserNo, const QString& typed)
{
    // A failure here does not stop the login: the clear value stays and is replaced next time.
    try {
        qm::Recordset rs;
        rs.open(qm::session::Conn(), QStringLiteral("SELECT * FROM Users WHERE UserNo = ?"), {storedUserNo},
                qm::LockMode::Optimistic);
        if (rs.recordCount() == 0)
            return;
        rs.setValue(QStringLiteral("UserPwd"), qm::hashPassword(typed));
        rs.update();
    } catch (const qm::Error& e) {
        qm::log::write(qm::log::Level::Warning, QStringLiteral("clear password kept: %1").arg(e.detail()));
    }
}
