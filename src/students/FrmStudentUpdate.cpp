#include "students/FrmStudentUpdate.h"

#include "ui_FrmStudentUpdate.h"

#include "session/FieldMap.h"
#include "session/ClassStudentPane.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "domain/StudentFields.h"
#include "data/Transaction.h"
#include "data/RowChecks.h"

FrmStudentUpdate::FrmStudentUpdate(qm::ui::EditorMode mode, qm::ui::ClassStudentPane& pane, ShowStored showStored,
                                   QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmStudentUpdate>()), m_mode(mode), m_pane(pane),
      m_showStored(std::move(showStored))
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
    qm::Recordset rs;
    qm::openRowOrFail(qm::session::Conn(), rs, QStringLiteral("students"), QStringLiteral("StuID"), m_pane.selectedStudentId(),
                         qm::LockMode::ReadOnly);
    m_fields->load(rs);
}

FrmStudentUpdate::~FrmStudentUpdate() = default;

FrmStudentUpdate::Outcome FrmStudentUpdate::store(const QString& number, const QString& name)
{
    const bool adding = m_mode == qm::ui::EditorMode::Add;
    QString stuId = adding ? QString() : m_pane.selectedStudentId();
    if (qm::takenElsewhere(qm::session::Conn(), QStringLiteral("students"), QStringLiteral("StuNo"), number, QStringLiteral("StuID"),
                              adding ? QVariant() : QVariant(stuId)))
        return Outcome::NumberTaken;

    qm::Transaction transaction(qm::session::Conn());
    qm::Recordset rs;
    if (adding) {
        const QString classId = m_pane.selectedClassId();
        qm::lockParentOrFail(qm::session::Conn(), QStringLiteral("Classes"), QStringLiteral("ClassID"), classId);
        rs.open(qm::session::Conn(), QStringLiteral("SELECT * FROM students WHERE 1=0"), {}, qm::LockMode::Optimistic);
        rs.addNew();
        stuId = qm::NewRecordID();
        rs.setValue(QStringLiteral("StuID"), stuId);
        rs.setValue(QStringLiteral("ClassID"), classId);
    } else {
        qm::openRowOrFail(qm::session::Conn(), rs, QStringLiteral("students"), QStringLiteral("StuID"), stuId,
                             qm::LockMode::Optimistic);
    }
    m_fields->store(rs);
    rs.update();
    transaction.commit();
    rs.close();

    if (adding)
        m_pane.addStudent(stuId, number, name);
    else
        m_pane.setSelectedStudent(number, name);
    m_showStored(stuId, adding);
    return Outcome::Stored;
}

void FrmStudentUpdate::onOk()
{
    const QString number = m_ui->txtStuNo->text();
    const QString name = m_ui->txtStuName->text();
    if (!qm::ui::requireText(m_ui->txtStuNo, number, QStringLiteral("请输入学号")) ||
        !qm::ui::requireText(m_ui->txtStuName, name, QStringLiteral("请输入姓名")))
        return;
    const std::optional<Outcome> outcome = qm::ui::guarded(this, [&] { return store(number, name); });
    if (!outcome)
        return; // the standard message was shown; the dialog keeps the input
    if (*outcome == Outcome::NumberTaken) {
        qm::ui::notice(this, QStringLiteral("学号 ") + number + QStringLiteral(" 已经存在"));
        m_ui->txtStuNo->setFocus();
        return;
    }
    accept();
}
