/*
 * Takes the old password and the new one twice and passes them unchecked to
 * UserStore::changePassword(), which decides the outcome. This dialog only turns that outcome into
 * a message and a focus, and closes on Stored alone; after the others it stays open with the typed
 * text for another try.
 */
#include "users/FrmPwdEdit.h"

#include "ui_FrmPwdEdit.h"

#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "users/UserStore.h"

#include <QFont>

FrmPwdEdit::FrmPwdEdit(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::FrmPwdEdit>())
{
    m_ui->setupUi(this);
    for (QLineEdit* box : {m_ui->txtOldPwd, m_ui->txtNewPwd1, m_ui->txtNewPwd2})
        qm::ui::maskPassword(box);
    // The captions in 宋体 9 points, black.
    QFont captions(font());
    // Qt takes the first family it finds installed, so the Noto fonts serve where SimSun is
    // absent.
    captions.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC")});
    captions.setPointSize(9);
    for (QLabel* label : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4}) {
        label->setFont(captions);
        label->setStyleSheet(QStringLiteral("color: black;"));
    }
    m_ui->txtUserNo->setText(qm::session::CurUserNo);
    // onOk() reads the number back from this box, so disabling it is what ties the change to the
    // logged-in user.
    m_ui->txtUserNo->setEnabled(false);
    qm::ui::prepareEditorDialog(this, 4365, 3180);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmPwdEdit::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmPwdEdit::reject);
}

FrmPwdEdit::~FrmPwdEdit() = default;

void FrmPwdEdit::onOk()
{
    using Outcome = qm::UserStore::PasswordChange;
    const std::optional<Outcome> outcome = qm::ui::guarded(this, [&] {
        return qm::UserStore(qm::session::Conn())
            .changePassword(m_ui->txtUserNo->text(), m_ui->txtOldPwd->text(), m_ui->txtNewPwd1->text(),
                            m_ui->txtNewPwd2->text());
    });
    // Empty when the store raised an error, which guarded() has dealt with; the boxes keep their
    // text.
    if (!outcome)
        return;
    switch (*outcome) {
    case Outcome::NoUser:
        qm::ui::notice(this, QStringLiteral("用户编号不存在"));
        return;
    case Outcome::WrongOld:
        qm::ui::notice(this, QStringLiteral("原密码错误，请重新输入"));
        m_ui->txtOldPwd->setFocus();
        return;
    case Outcome::Mismatch:
        qm::ui::notice(this, QStringLiteral("新密码和确认密码不相同，请重新确认"));
        m_ui->txtNewPwd2->setFocus();
        return;
    case Outcome::Stored:
        // Accepting only hides the dialog, so the passwords would otherwise stay in the boxes for
        // as long as the object lives.
        for (QLineEdit* box : {m_ui->txtOldPwd, m_ui->txtNewPwd1, m_ui->txtNewPwd2})
            box->clear();
        accept();
        return;
    }
}
