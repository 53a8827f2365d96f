#include "students/FrmFamilyUpdate.h"
#include "session/FieldMap.h"
#include "domain/StudentFields.h"

#include "ui_FrmFamilyUpdate.h"

#include "session/ClassStudentPane.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/EditorDialog.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/Transaction.h"
#include "data/RowChecks.h"

#include <array>

namespace {

const std::array<qm::Field, 6> kFamilyFields{{
    {"Name", nullptr, "txtName"},
    {"Sex", nullptr, "CboSex"},
    {"Relationship", nullptr, "txtRelation"},
    {"Phone", nullptr, "txtPhone"},
    {"WorkingOrg", nullptr, "txtWorkingOrg"},
    {"Memo", nullptr, "txtMemo"},
}};

} // namespace

FrmFamilyUpdate::FrmFamilyUpdate(qm::ui::EditorMode mode, qm::ui::ClassStudentPane& pane, qm::Recordset& rsFamily,
                                 QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmFamilyUpdate>()), m_mode(mode), m_pane(pane),
      m_rsFamily(rsFamily)
{
    m_ui->setupUi(this);
    m_fields = std::make_unique<qm::ui::FieldMap>(this, kFamilyFields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, 6630, 3855);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmFamilyUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmFamilyUpdate::reject);

    m_ui->CboSex->addItems(qm::sexChoices());
    if (m_mode == qm::ui::EditorMode::Add) {
        m_ui->CboSex->setSelectedIndex(0);
        return;
    }
    qm::requireRow(qm::session::Conn(), QStringLiteral("Family"), QStringLiteral("ID"), m_rsFamily.value(QStringLiteral("ID")));
    m_fields->load(m_rsFamily);
}

FrmFamilyUpdate::~FrmFamilyUpdate() = default;

void FrmFamilyUpdate::onOk()
{
    if (!qm::ui::requireText(m_ui->txtName, m_ui->txtName->text(), QStringLiteral("请输入姓名")))
        return;
    const bool done = qm::ui::guard(this, [&] {
        qm::Transaction transaction(qm::session::Conn());
        // Undone unless written: the grid goes back to what the table holds and the
        // dialog keeps the input for another try.
        qm::RowEdit edit(m_rsFamily);
        if (m_mode == qm::ui::EditorMode::Add) {
            const QString stuId = m_pane.selectedStudentId();
            qm::lockParentOrFail(qm::session::Conn(), QStringLiteral("students"), QStringLiteral("StuID"), stuId);
            m_rsFamily.addNew();
            m_rsFamily.setValue(QStringLiteral("ID"), qm::NewRecordID());
            m_rsFamily.setValue(QStringLiteral("StuID"), stuId);
        }
        m_fields->store(m_rsFamily);
        edit.update();
        transaction.commit();
    });
    if (done)
        accept();
}
