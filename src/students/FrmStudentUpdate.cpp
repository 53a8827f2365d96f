/*
 * Runs the editor for one student. When changing, the constructor reads the stored values into
 * m_read, and onOk() hands them to StudentStore together with the input, so that a change made by
 * someone else in between is noticed. The outcome decides whether the dialog stays open or keeps
 * the stored student for result() and closes.
 */
#include "students/FrmStudentUpdate.h"

#include "ui_FrmStudentUpdate.h"

#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/Session.h"
#include "domain/StudentFields.h"
#include "session/Guard.h"

FrmStudentUpdate::FrmStudentUpdate(qm::ui::EditorMode mode, const QString& classId, const QString& stuId,
                                   QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmStudentUpdate>()), m_mode(mode), m_classId(classId), m_stuId(stuId)
{
    m_ui->setupUi(this);
    m_fields = std::make_unique<qm::ui::FieldMap>(this, qm::kStudentRowFields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, 8430, 5670);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmStudentUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmStudentUpdate::reject);

    m_ui->CboSex->addItems(qm::sexChoices());
    if (m_mode == qm::ui::EditorMode::Add) {
        m_ui->CboSex->setSelectedIndex(0);
        m_ui->DtBirth->clear();
        return;
    }
    // Read once and kept for the life of the dialog; reading again on saving would hide what
    // another user changed meanwhile.
    m_read = qm::StudentStore(qm::session::Conn()).values(m_stuId);
    m_fields->load(m_read);
}

FrmStudentUpdate::~FrmStudentUpdate() = default;

void FrmStudentUpdate::onOk()
{
    const QString number = m_ui->txtStuNo->text();
    const QString name = m_ui->txtStuName->text();
    if (!qm::ui::requireText(m_ui->txtStuNo, number, QStringLiteral("请输入学号")) ||
        !qm::ui::requireText(m_ui->txtStuName, name, QStringLiteral("请输入姓名")) ||
        !qm::ui::acceptBlanksAroundName(m_ui->txtStuName, name))
        return;
    // The refusal of a taken number keeps the dialog open; a stored student closes it.
    const auto finish = [this](const auto& outcome) {
        if (const auto* taken = std::get_if<qm::Taken>(&outcome)) {
            qm::ui::notice(this, QStringLiteral("学号 ") + taken->value + QStringLiteral(" 已经存在"));
            m_ui->txtStuNo->setFocus();
            return;
        }
        // std::get throws when the variant holds something else, so a Changed outcome must be
        // ruled out before finish() is called.
        m_stored = std::get<qm::StoredStudent>(outcome);
        accept();
    };
    // On a failure the standard message was shown and the dialog keeps the input.
    if (m_mode == qm::ui::EditorMode::Add) {
        // An empty outcome means the call failed; finish() is then skipped.
        if (const auto outcome = qm::ui::guarded(
                this, [&] { return qm::StudentStore(qm::session::Conn()).add(m_classId, m_fields->values()); }))
            finish(*outcome);
        return;
    }
    const auto change = [&](qm::Overwrite overwrite) {
        return qm::ui::guarded(
            this, [&] { return qm::StudentStore(qm::session::Conn()).change(m_read, m_fields->values(), overwrite); });
    };
    auto outcome = change(qm::Overwrite::IfUnchanged);
    if (outcome && std::holds_alternative<qm::Changed>(*outcome)) {
        // Another user's change is written over only when the user says so.
        if (!qm::ui::writeOverOtherChange(this))
            return;
        // Repeats the write against the same m_read, now without stopping at a difference.
        outcome = change(qm::Overwrite::Always);
    }
    // An overwrite can still meet a taken number, so its outcome goes through finish() as well.
    if (outcome && !std::holds_alternative<qm::Changed>(*outcome))
        finish(*outcome);
}
