#include "users/FrmUserUpdate.h"

#include "ui_FrmUserUpdate.h"

#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/PasswordHash.h"
#include "data/Recordset.h"
#include "data/Transaction.h"
#include "data/RowChecks.h"

#include <algorithm>

namespace {

// The login box takes this many characters, so a longer number could never log in.
constexpr int kUserNoLength = 20;

const QString kUsers = QStringLiteral("Users");
const QString kUserNo = QStringLiteral("UserNo");

} // namespace

FrmUserUpdate::FrmUserUpdate(qm::ui::EditorMode mode, qm::Recordset& rsUser, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmUserUpdate>()), m_rsUser(rsUser), m_mode(mode)
{
    m_ui->setupUi(this);
    qm::ui::maskPassword(m_ui->txtPwd);
    qm::ui::prepareEditorDialog(this, 4575, 2910);
    m_ui->txtUserNo->setMaxLength(kUserNoLength);
    if (m_mode == qm::ui::EditorMode::Change && m_rsUser.isOpen() && !m_rsUser.eof() && !m_rsUser.bof()) {
        const QString number = m_rsUser.text(kUserNo);
        qm::requireRow(qm::session::Conn(), kUsers, kUserNo, number);
        // A longer number stored before the limit still shows whole.
        m_ui->txtUserNo->setMaxLength(std::max(kUserNoLength, int(number.size())));
        m_ui->txtUserNo->setText(number);
        m_ui->txtUserName->setText(m_rsUser.text(QStringLiteral("UserName")));
    }
    if (qm::session::isAdminNumber(m_ui->txtUserNo->text()))
        m_ui->txtUserNo->setEnabled(false);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmUserUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmUserUpdate::reject);
}

FrmUserUpdate::~FrmUserUpdate() = default;

bool FrmUserUpdate::store(const QString& number, const QString& name)
{
    qm::Recordset& rs = m_rsUser;
    const bool changing = m_mode == qm::ui::EditorMode::Change;
    if (qm::takenElsewhere(qm::session::Conn(), kUsers, kUserNo, number, kUserNo, changing ? rs.value(kUserNo) : QVariant()))
        return false;
    // Undone unless written: the grid goes back to what the table holds.
    qm::RowEdit edit(rs);
    if (!changing)
        rs.addNew();
    rs.setValue(kUserNo, number);
    rs.setValue(QStringLiteral("UserName"), name);
    if (!changing || !m_ui->txtPwd->text().isEmpty())
        rs.setValue(QStringLiteral("UserPwd"), qm::hashPassword(m_ui->txtPwd->text()));
    edit.update();
    if (changing && qm::session::isAdminNumber(number))
        qm::session::setCurUserName(name);
    return true;
}

void FrmUserUpdate::onOk()
{
    const QString number = m_ui->txtUserNo->text();
    const QString name = m_ui->txtUserName->text();
    if (!qm::ui::requireText(m_ui->txtUserNo, number, QStringLiteral("请输入用户编号")) ||
        !qm::ui::requireText(m_ui->txtUserName, name, QStringLiteral("请输入用户名称")))
        return;
    const std::optional<bool> stored = qm::ui::guarded(this, [&] { return store(number, name); });
    if (!stored)
        return;
    if (!*stored) {
        qm::ui::notice(this, QStringLiteral("用户编号 ") + number + QStringLiteral(" 已经存在"));
        m_ui->txtUserNo->setFocus();
        return;
    }
    m_ui->txtPwd->clear();
    accept();
}
