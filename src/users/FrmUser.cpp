/*
 * Lists the users in a grid bound to a result set and keeps that set in step with the database
 * without reading it again after each edit. Adding and changing run FrmUserUpdate, and the user it
 * hands back is put into the current row; a delete goes through UserStore first and then drops the
 * row. Only opening the window and refresh() read the users from the database.
 */
#include "users/FrmUser.h"

#include "ui_FrmUser.h"

#include "controls/ChildWindow.h"
#include "controls/MessageBox.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "users/FrmUserUpdate.h"
#include "users/UserStore.h"

namespace {

const QString kUserNo = QStringLiteral("UserNo");
const QString kUserName = QStringLiteral("UserName");

// Shows a stored user in the current row of the grid's set (a change of the copy only).
void showUser(qm::Recordset& rs, const qm::UserStore::User& user)
{
    // Works on the current row, so callers must have one: onAdd() makes it with addNew(), onEdit()
    // moves onto it.
    rs.setValue(kUserNo, user.userNo);
    rs.setValue(kUserName, user.userName);
    rs.update();
}

} // namespace

FrmUser::FrmUser(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmUser>()), m_rsUser(std::make_unique<qm::Recordset>())
{
    m_ui->setupUi(this);
    m_ui->DataGrid1->setColumns(
        {{QStringLiteral("用户编号"), kUserNo, 1680}, {QStringLiteral("用户名称"), kUserName, 2340}});
    // A failure here propagates to the frame, which shows its standard message and opens nothing.
    qm::UserStore(qm::session::Conn()).openUsers(*m_rsUser);
    // The grid gets a plain pointer while this window keeps ownership, so the destructor has to
    // unbind it.
    m_ui->DataGrid1->bind(m_rsUser.get());
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmUser::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmUser::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmUser::onDelete);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    qm::ui::addRefreshKey(this, [this] { qm::ui::guard(this, [this] { refresh(); }); });
    qm::ui::setUpChildWindow(this, 7485, 4545, m_ui->cmdAdd, m_ui->cmdClose);
}

void FrmUser::refresh()
{
    // The user that was current stays current where they are still stored.
    const QVariant current =
        m_rsUser->isOpen() && !m_rsUser->eof() && !m_rsUser->bof() ? m_rsUser->value(kUserNo) : QVariant();
    // The same Recordset object is opened again, which keeps the grid's binding valid.
    qm::UserStore(qm::session::Conn()).openUsers(*m_rsUser);
    if (current.isNull())
        return;
    const int field = m_rsUser->fieldIndex(kUserNo);
    // The row is searched by number because its position may shift when others add or delete
    // users. If the number is gone, the position stays where openUsers() left it.
    for (int r = 0; r < m_rsUser->recordCount(); ++r)
        if (m_rsUser->valueAt(r, field) == current) {
            m_rsUser->setCurrentRow(r);
            break;
        }
}

FrmUser::~FrmUser()
{
    // m_rsUser is declared after m_ui and so destroyed before it, and the grid, a child widget,
    // goes later still. Without this the grid would be left pointing at a destroyed set.
    m_ui->DataGrid1->bind(nullptr);
    m_rsUser->close();
}

void FrmUser::onAdd()
{
    const std::optional<qm::UserStore::User> added =
        qm::ui::runEditor<FrmUserUpdate>(this, qm::ui::EditorMode::Add, QString());
    if (!added)
        return;
    // The new user is shown as the last row and becomes the current one.
    m_rsUser->addNew();
    showUser(*m_rsUser, *added);
}

void FrmUser::onEdit()
{
    qm::Recordset& rs = *m_rsUser;
    if (rs.recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可修改的记录"));
        return;
    }
    // The set can hold rows and still stand before the first or after the last; reading the number
    // needs a real row.
    if (rs.eof() || rs.bof())
        rs.moveFirst();
    const std::optional<qm::UserStore::User> changed =
        qm::ui::runEditor<FrmUserUpdate>(this, qm::ui::EditorMode::Change, rs.text(kUserNo));
    if (changed)
        showUser(rs, *changed);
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
    const QString number = rs.text(kUserNo);
    // Asked before the confirmation, so nobody confirms a delete that is then refused.
    if (!qm::UserStore::mayRemove(number)) {
        qm::ui::notice(this, QStringLiteral("Admin用户不能删除"));
        return;
    }
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前记录吗?")))
        return;
    const std::optional<qm::UserStore::Removal> removal =
        qm::ui::guarded(this, [&] { return qm::UserStore(qm::session::Conn()).remove(number); });
    // An empty optional equals no value, so after a failed delete, as after any outcome but
    // Removed, the row stays in the grid.
    if (removal == qm::UserStore::Removal::Removed)
        qm::deleteAndMoveOn(rs);
}
