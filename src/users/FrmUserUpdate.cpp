#include "FrmUserUpdate.h"

#include "ui_FrmUserUpdate.h"

#include "Connection.h"
#include "Const.h"
#include "EditorDialog.h"
#include "MessageBox.h"
#include "PasswordHash.h"
#include "Recordset.h"

namespace {

bool isAdmin(const QString& number)
{
    return number.toUpper() == QLatin1String("ADMIN");
}

} // namespace

FrmUserUpdate::FrmUserUpdate(qm::Recordset& rsUser, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmUserUpdate>()), m_rsUser(rsUser), m_editMode(Const::EditMode)
{
    m_ui->setupUi(this);
    qm::ui::maskPassword(m_ui->txtPwd);
    qm::ui::prepareEditorDialog(this, 4575, 2910);
    if (m_editMode == 1 && m_rsUser.isOpen() && !m_rsUser.eof() && !m_rsUser.bof()) {
        m_ui->txtUserNo->setText(m_rsUser.text(QStringLiteral("UserNo")));
        m_ui->txtUserName->setText(m_rsUser.text(QStringLiteral("UserName")));
    }
    if (isAdmin(m_ui->txtUserNo->text()))
        m_ui->txtUserNo->setEnabled(false);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmUserUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmUserUpdate::reject);
}

FrmUserUpdate::~FrmUserUpdate() = default;

bool FrmUserUpdate::numberTaken(const QString& number)
{
    return qm::sCount(Const::Conn(), QStringLiteral("SELECT COUNT(*) AS s_count FROM Users WHERE UserNo = ?"),
                      {number}) > 0;
}

void FrmUserUpdate::onOk()
{
    const QString number = m_ui->txtUserNo->text();
    const QString name = m_ui->txtUserName->text();
    if (number.trimmed().isEmpty()) {
        qm::ui::notice(this, QStringLiteral("请输入用户编号"));
        m_ui->txtUserNo->setFocus();
        return;
    }
    if (name.trimmed().isEmpty()) {
        qm::ui::notice(this, QStringLiteral("请输入用户名称"));
        m_ui->txtUserName->setFocus();
        return;
    }
    const QString taken = QStringLiteral("用户编号 ") + number + QStringLiteral(" 已经存在");
    bool refused = false;
    const bool done = Const::guard(this, [&] {
        qm::Recordset& rs = m_rsUser;
        try {
            if (m_editMode == 1) {
                const QString current = rs.text(QStringLiteral("UserNo"));
                if (number.toUpper() != current.toUpper() && numberTaken(number)) {
                    refused = true;
                    return;
                }
                rs.setValue(QStringLiteral("UserNo"), number);
                rs.setValue(QStringLiteral("UserName"), name);
                if (!m_ui->txtPwd->text().isEmpty())
                    rs.setValue(QStringLiteral("UserPwd"), qm::hashPassword(m_ui->txtPwd->text()));
                rs.update();
                if (isAdmin(number))
                    Const::setCurUserName(name);
            } else {
                if (numberTaken(number)) {
                    refused = true;
                    return;
                }
                rs.addNew();
                rs.setValue(QStringLiteral("UserNo"), number);
                rs.setValue(QStringLiteral("UserName"), name);
                rs.setValue(QStringLiteral("UserPwd"), qm::hashPassword(m_ui->txtPwd->text()));
                rs.update();
            }
        } catch (...) {
            // Nothing half-written: the grid goes back to what the table holds.
            if (rs.isOpen())
                rs.cancelUpdate();
            throw;
        }
    });
    if (refused) {
        qm::ui::notice(this, taken);
        m_ui->txtUserNo->setFocus();
        return;
    }
    if (done) {
        m_ui->txtPwd->clear();
        accept();
    }
}
