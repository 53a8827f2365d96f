/*
 * Runs the editor for one family member, from filling the fields to storing them. The constructor
 * either prepares an empty form or loads the row handed in, and onOk() checks the name, writes
 * through FamilyStore and keeps the stored row for result(). The row handed in is kept unchanged
 * in between, because change() compares it with the table to notice another user's edit.
 */
#include "students/FrmFamilyUpdate.h"

#include "ui_FrmFamilyUpdate.h"

#include "controls/EditorDialog.h"
#include "domain/FamilyFields.h"
#include "domain/Session.h"
#include "domain/StudentFields.h"
#include "session/Guard.h"
#include "students/FamilyStore.h"
#include "students/RowUpdate.h"

FrmFamilyUpdate::FrmFamilyUpdate(qm::ui::EditorMode mode, const QString& stuId, const QVariantMap& current,
                                 QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmFamilyUpdate>()), m_mode(mode), m_stuId(stuId), m_current(current)
{
    m_ui->setupUi(this);
    m_fields = std::make_unique<qm::ui::FieldMap>(this, qm::kFamilyFields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, 6630, 3855);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmFamilyUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmFamilyUpdate::reject);

    m_ui->CboSex->addItems(qm::sexChoices());
    if (m_mode == qm::ui::EditorMode::Add) {
        m_ui->CboSex->setSelectedIndex(0);
        return;
    }
    // Asks the database rather than the grid's copy; the exception leaves the constructor, so no
    // editor opens on a deleted member.
    qm::FamilyStore(qm::session::Conn())
        .requireMember(qm::valueOf(m_current, QStringLiteral("ID")).value_or(QVariant()));
    QVariantMap shown;
    // Each field gets an entry, null where the row lacks the column.
    for (const qm::Field& f : qm::kFamilyFields)
        shown.insert(QLatin1String(f.column), qm::valueOf(m_current, QLatin1String(f.column)).value_or(QVariant()));
    m_fields->load(shown);
}

FrmFamilyUpdate::~FrmFamilyUpdate() = default;

void FrmFamilyUpdate::onOk()
{
    if (!qm::ui::requireText(m_ui->txtName, m_ui->txtName->text(), QStringLiteral("请输入姓名")) ||
        !qm::ui::acceptBlanksAroundName(m_ui->txtName, m_ui->txtName->text()))
        return;
    // On a failure the dialog keeps the input for another try.
    const auto write = [&](qm::Overwrite overwrite) {
        // The result has two layers: empty when the call failed, otherwise either Changed or the
        // stored row. The return type is spelled out because add() and change() return different
        // types.
        return qm::ui::guarded(this, [&]() -> qm::UnlessChanged<QVariantMap> {
            qm::FamilyStore store(qm::session::Conn());
            if (m_mode == qm::ui::EditorMode::Add)
                return store.add(m_stuId, m_fields->values());
            return store.change(m_current, m_fields->values(), overwrite);
        });
    };
    auto stored = write(qm::Overwrite::IfUnchanged);
    if (stored && std::holds_alternative<qm::Changed>(*stored)) {
        // Another user's change is written over only when the user says so.
        if (!qm::ui::writeOverOtherChange(this))
            return;
        // Same row and same input, but this time the comparison does not stop the write.
        stored = write(qm::Overwrite::Always);
    }
    // Catches a failure of the first or the second write; accept() is not reached, so the dialog
    // stays open.
    if (!stored || std::holds_alternative<qm::Changed>(*stored))
        return;
    m_stored = std::get<QVariantMap>(std::move(*stored));
    accept();
}
