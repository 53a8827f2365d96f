/*
 * Edits one user, new or stored, and keeps the stored result in m_result for the caller. In Change
 * mode the constructor reads the user into m_before, and onOk() passes that copy to the store so
 * that another user's change in the meantime is noticed. The write is tried once under that check
 * and repeated without it only after the user agrees. The dialog closes only once the user is
 * stored.
 */
#include "users/FrmUserUpdate.h"

#include "ui_FrmUserUpdate.h"

#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/Session.h"
#include "session/Guard.h"

#include <algorithm>

namespace {

// The login box takes this many characters, so a longer number could never log in.
constexpr int kUserNoLength = 20;

} // namespace

FrmUserUpdate::FrmUserUpdate(qm::ui::EditorMode mode, const QString& userNo, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmUserUpdate>()), m_mode(mode)
{
    m_ui->setupUi(this);
    qm::ui::maskPassword(m_ui->txtPwd);
    qm::ui::prepareEditorDialog(this, 4575, 2910);
    m_ui->txtUserNo->setMaxLength(kUserNoLength);
    if (m_mode == qm::ui::EditorMode::Change) {
        m_before = qm::UserStore(qm::session::Conn()).user(userNo);
        // A longer number stored before the limit still shows whole.
        m_ui->txtUserNo->setMaxLength(std::max(kUserNoLength, int(m_before.userNo.size())));
        m_ui->txtUserNo->setText(m_before.userNo);
        m_ui->txtUserName->setText(m_before.userName);
    }
    // Tested after the stored number is loaded, so the admin's own number cannot be edited while
    // the name and password still can.
    if (qm::session::isAdminNumber(m_ui->txtUserNo->text()))
        m_ui->txtUserNo->setEnabled(false);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmUserUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmUserUpdate::reject);
}

FrmUserUpdate::~FrmUserUpdate() = default;

void FrmUserUpdate::onOk()
{
    const QString number = m_ui->txtUserNo->text();
    const QString name = m_ui->txtUserName->text();
    // The || stops at the first empty box, so one message is shown at a time.
    if (!qm::ui::requireText(m_ui->txtUserNo, number, QStringLiteral("请输入用户编号")) ||
        !qm::ui::requireText(m_ui->txtUserName, name, QStringLiteral("请输入用户名称")))
        return;
    const bool changing = m_mode == qm::ui::EditorMode::Change;
    const QString password = m_ui->txtPwd->text();
    // Changing, an empty box keeps the password.
    const std::optional<QString> typed = password.isEmpty() ? std::nullopt : std::optional<QString>(password);
    // Shared by both attempts, which differ only in `overwrite`. The return type is spelled out
    // because add() gives a variant without Changed, which is unpacked here into the one that
    // change() also fits.
    const auto write = [&](qm::Overwrite overwrite) {
        return qm::ui::guarded(this, [&]() -> std::variant<qm::UserStore::User, qm::Taken, qm::Changed> {
            qm::UserStore store(qm::session::Conn());
            if (changing)
                return store.change(m_before, number, name, typed, overwrite);
            auto added = store.add(number, name, password);
            if (const auto* taken = std::get_if<qm::Taken>(&added))
                return *taken;
            return std::get<qm::UserStore::User>(added);
        });
    };
    auto stored = write(qm::Overwrite::IfUnchanged);
    if (stored && std::holds_alternative<qm::Changed>(*stored)) {
        // Another user's change is written over only when the user says so.
        if (!qm::ui::writeOverOtherChange(this))
            return;
        // Declining has left the dialog open with m_before untouched, so the next OK compares with
        // the same old row. The outcome of this second write passes through the same checks below
        // as the first.
        stored = write(qm::Overwrite::Always);
    }
    if (!stored)
        return;
    if (std::holds_alternative<qm::Taken>(*stored)) {
        qm::ui::notice(this, QStringLiteral("用户编号 ") + number + QStringLiteral(" 已经存在"));
        m_ui->txtUserNo->setFocus();
        return;
    }
    // Taken has returned above, and a write with Overwrite::Always is expected not to report
    // Changed, so a User is what remains.
    m_result = std::get<qm::UserStore::User>(*stored);
    // The session holds its own copy of the current user's name, which would go stale when the
    // admin is renamed.
    if (changing && qm::session::isAdminNumber(m_result.userNo))
        qm::session::setCurUserName(m_result.userName);
    m_ui->txtPwd->clear();
    accept();
}
