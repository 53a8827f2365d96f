/*
 * Edits one class name in a dialog and stores it through ClassStore, as a new entry or a rename
 * depending on the mode. A refused name or a database error leaves the dialog open with its text;
 * it is accepted only after the stored row is kept for result().
 */
#include "classes/FrmClassUpdate.h"

#include "ui_FrmClassUpdate.h"

#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/Session.h"
#include "session/Guard.h"

#include <limits>

FrmClassUpdate::FrmClassUpdate(qm::ui::EditorMode mode, const QString& classId, const QString& upperText,
                               const QString& name, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmClassUpdate>()), m_mode(mode), m_classId(classId), m_shownName(name)
{
    m_ui->setupUi(this);
    m_ui->txtClass->setMaxLength(std::numeric_limits<int>::max());
    if (m_mode == qm::ui::EditorMode::Change) {
        // Called only for its exception, which ends the construction when the entry is gone. The
        // box still gets the caller's name, the same one onOk() later passes as the name shown.
        qm::ClassStore(qm::session::Conn()).row(m_classId);
        m_ui->txtClass->setText(name);
    }
    m_ui->lblUpperClass->setText(upperText);
    qm::ui::prepareEditorDialog(this, 4695, 2970);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmClassUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmClassUpdate::reject);
}

FrmClassUpdate::~FrmClassUpdate() = default;

void FrmClassUpdate::onOk()
{
    const QString name = m_ui->txtClass->text(); // stored as typed, blanks kept
    if (!qm::ui::requireText(m_ui->txtClass, name, QStringLiteral("请输入院系或班级")))
        return;
    bool changedMeanwhile = false;
    auto outcome = qm::ui::guarded(this, [&]() -> std::variant<qm::ClassRow, qm::Taken> {
        qm::ClassStore store(qm::session::Conn());
        // When adding, m_classId is the parent to file under, not the entry itself.
        if (m_mode != qm::ui::EditorMode::Change)
            return store.add(m_classId, name);
        auto checked = store.rename(m_classId, name, m_shownName);
        if (const auto* taken = std::get_if<qm::Taken>(&checked))
            return *taken;
        if (const auto* row = std::get_if<qm::ClassRow>(&checked))
            return *row;
        // The lambda's return type has no place for Changed, so the flag carries it and the empty
        // row is only a filler, replaced or dropped below.
        changedMeanwhile = true;
        return qm::ClassRow{};
    });
    if (outcome && changedMeanwhile) {
        // Another user's change is written over only when the user says so.
        if (!qm::ui::writeOverOtherChange(this))
            return;
        // This overload skips the comparison with the shown name but can still return Taken or
        // fail, so the checks below apply to it too.
        outcome = qm::ui::guarded(this, [&] { return qm::ClassStore(qm::session::Conn()).rename(m_classId, name); });
    }
    if (!outcome)
        return; // the standard message was shown; the dialog keeps its text
    if (std::holds_alternative<qm::Taken>(*outcome)) {
        qm::ui::notice(this, name + QStringLiteral(" 已经存在"));
        m_ui->txtClass->setFocus();
        return;
    }
    m_stored = std::get<qm::ClassRow>(*outcome);
    accept();
}
