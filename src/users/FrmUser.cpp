#include "users/FrmUser.h"

#include "ui_FrmUser.h"

#include "controls/ChildWindow.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "users/FrmUserUpdate.h"
#include "controls/MessageBox.h"
#include "data/Recordset.h"

FrmUser::FrmUser(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmUser>()), m_rsUser(std::make_unique<qm::Recordset>())
{
    m_ui->setupUi(this);
    m_ui->DataGrid1->setColumns({{QStringLiteral("用户编号"), QStringLiteral("UserNo"), 1680},
                                 {QStringLiteral("用户名称"), QStringLiteral("UserName"), 2340}});
    // A failure here propagates to the frame, which shows its standard message and opens nothing.
    m_rsUser->open(qm::session::Conn(), QStringLiteral("SELECT * FROM Users order by UserNo"), {}, qm::LockMode::Optimistic);
    m_ui->DataGrid1->bind(m_rsUser.get());
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmUser::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmUser::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmUser::onDelete);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    qm::ui::setUpChildWindow(this, 7485, 4545, m_ui->cmdAdd, m_ui->cmdClose);
}

FrmUser::~FrmUser()
{
    m_ui->DataGrid1->bind(nullptr);
    m_rsUser->close();
}

void FrmUser::openEditor(qm::ui::EditorMode mode)
{
    qm::ui::runEditor<FrmUserUpdate>(this, mode, *m_rsUser);
}

void FrmUser::onAdd()
{
    openEditor(qm::ui::EditorMode::Add);
}

void FrmUser::onEdit()
{
    if (m_rsUser->recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可修改的记录"));
        return;
    }
    openEditor(qm::ui::EditorMode::Change);
}

void FrmUser::onDelete()
{
    qm::Recordset& rs = *m_rsUser;
    if (rs.recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可删除的记录"));
        return;
    }
    if (rs.eof() || rs.bof())
        rs.moveFirst();
    if (qm::session::isAdminNumber(rs.text(QStringLiteral("UserNo")))) {
        qm::ui::notice(this, QStringLiteral("Admin用户不能删除"));
        return;
    }
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前记录吗?")))
        return;
    qm::ui::guard(this, [&] { qm::deleteAndMoveOn(rs); });
}
