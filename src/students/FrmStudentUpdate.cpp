#include "FrmStudentUpdate.h"

#include "ui_FrmStudentUpdate.h"

#include "Connection.h"
#include "Const.h"
#include "EditorDialog.h"
#include "Error.h"
#include "MessageBox.h"
#include "RecordId.h"
#include "Recordset.h"
#include "StoredText.h"
#include "StudentBrowser.h"

namespace {

const QString kMale = QStringLiteral("男");
const QString kFemale = QStringLiteral("女");

} // namespace

FrmStudentUpdate::FrmStudentUpdate(StudentBrowser& browser, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmStudentUpdate>()), m_browser(browser), m_editMode(Const::EditMode)
{
    m_ui->setupUi(this);
    qm::ui::prepareEditorDialog(this, 8430, 5670);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmStudentUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmStudentUpdate::reject);
    Const::guard(this, [this] { load(); });
}

FrmStudentUpdate::~FrmStudentUpdate() = default;

void FrmStudentUpdate::load()
{
    m_ui->CboSex->clear();
    m_ui->CboSex->addItem(kMale);
    m_ui->CboSex->addItem(kFemale);
    if (m_editMode != 1) {
        m_ui->CboSex->setSelectedIndex(0);
        m_ui->DtBirth->clear();
        return;
    }
    qm::Recordset rs;
    rs.open(Const::Conn(), QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {m_browser.selectedEntryId()});
    if (rs.recordCount() == 0) {
        // Removed by another user: the boxes stay empty and 确定 reports it.
        m_ui->CboSex->setSelectedIndex(-1);
        m_ui->DtBirth->clear();
        return;
    }
    m_ui->txtStuNo->setText(rs.text(QStringLiteral("StuNo")));
    m_ui->txtStuName->setText(rs.text(QStringLiteral("StuName")));
    m_ui->CboSex->setSelectedText(rs.text(QStringLiteral("Sex")));
    m_ui->DtBirth->setStoredText(rs.value(QStringLiteral("Birth")));
    m_ui->txtNationality->setText(rs.text(QStringLiteral("Nationality")));
    m_ui->txtFamily_Place->setText(rs.text(QStringLiteral("Family_Place")));
    m_ui->txtPolitical_Party->setText(rs.text(QStringLiteral("Political_Party")));
    m_ui->txtDormRoom->setText(rs.text(QStringLiteral("DormRoom")));
    m_ui->txtDormRoomPhone->setText(rs.text(QStringLiteral("DormRoom_phone")));
    m_ui->txtMobile->setText(rs.text(QStringLiteral("Mobile")));
    m_ui->txtFamilyPhone->setText(rs.text(QStringLiteral("Family_Phone")));
    m_ui->txtAddress->setText(rs.text(QStringLiteral("Address")));
    m_ui->txtPostCard->setText(rs.text(QStringLiteral("PostCard")));
    m_ui->txtId_Card->setText(rs.text(QStringLiteral("Id_Card")));
    m_ui->txtDuty->setText(rs.text(QStringLiteral("Duty")));
    m_ui->txtMemo->setPlainText(rs.text(QStringLiteral("Memo")));
    rs.close();
}

bool FrmStudentUpdate::numberTaken(const QString& number) const
{
    return qm::sCount(Const::Conn(), QStringLiteral("SELECT COUNT(*) AS s_count FROM students WHERE StuNo = ?"),
                      {number}) > 0;
}

void FrmStudentUpdate::writeStudent(qm::Recordset& rs, const QString& classId)
{
    if (m_editMode == 0) {
        rs.addNew();
        rs.setValue(QStringLiteral("StuID"), qm::NewRecordID());
        rs.setValue(QStringLiteral("ClassID"), classId);
    }
    // Texts as typed: not trimmed, an empty box is empty text.
    rs.setValue(QStringLiteral("StuNo"), Const::storedText(m_ui->txtStuNo->text()));
    rs.setValue(QStringLiteral("StuName"), Const::storedText(m_ui->txtStuName->text()));
    rs.setValue(QStringLiteral("Sex"), Const::storedText(m_ui->CboSex->selectedText()));
    rs.setValue(QStringLiteral("Birth"), m_ui->DtBirth->storedText());
    rs.setValue(QStringLiteral("Nationality"), Const::storedText(m_ui->txtNationality->text()));
    rs.setValue(QStringLiteral("Family_Place"), Const::storedText(m_ui->txtFamily_Place->text()));
    rs.setValue(QStringLiteral("Political_Party"), Const::storedText(m_ui->txtPolitical_Party->text()));
    rs.setValue(QStringLiteral("DormRoom"), Const::storedText(m_ui->txtDormRoom->text()));
    rs.setValue(QStringLiteral("DormRoom_phone"), Const::storedText(m_ui->txtDormRoomPhone->text()));
    rs.setValue(QStringLiteral("Mobile"), Const::storedText(m_ui->txtMobile->text()));
    rs.setValue(QStringLiteral("Family_Phone"), Const::storedText(m_ui->txtFamilyPhone->text()));
    rs.setValue(QStringLiteral("Address"), Const::storedText(m_ui->txtAddress->text()));
    rs.setValue(QStringLiteral("PostCard"), Const::storedText(m_ui->txtPostCard->text()));
    rs.setValue(QStringLiteral("Id_Card"), Const::storedText(m_ui->txtId_Card->text()));
    rs.setValue(QStringLiteral("Duty"), Const::storedText(m_ui->txtDuty->text()));
    rs.setValue(QStringLiteral("Memo"), Const::storedText(m_ui->txtMemo->toPlainText()));
    rs.update();
}

void FrmStudentUpdate::onOk()
{
    const QString number = m_ui->txtStuNo->text();
    const QString name = m_ui->txtStuName->text();
    if (number.trimmed().isEmpty()) {
        qm::ui::notice(this, QStringLiteral("请输入学号"));
        m_ui->txtStuNo->setFocus();
        return;
    }
    if (name.trimmed().isEmpty()) {
        qm::ui::notice(this, QStringLiteral("请输入姓名"));
        m_ui->txtStuName->setFocus();
        return;
    }
    bool taken = false;
    const bool done = Const::guard(this, [&] {
        const QString classId = m_browser.selectedClassId();
        qm::Recordset rs;
        QString stuId;
        if (m_editMode == 1) {
            // A number changed only in letter case is the same number.
            if (number.toUpper() != m_browser.cardStudentNo().toUpper() && numberTaken(number)) {
                taken = true;
                return;
            }
            stuId = m_browser.selectedEntryId();
            rs.open(Const::Conn(), QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {stuId},
                    qm::LockMode::Optimistic);
            if (rs.recordCount() == 0)
                throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("student %1 to change").arg(stuId));
            writeStudent(rs, classId);
            m_browser.setSelectedEntry(number, {name});
        } else {
            if (numberTaken(number)) {
                taken = true;
                return;
            }
            rs.open(Const::Conn(), QStringLiteral("SELECT * FROM students WHERE 1=0"), {}, qm::LockMode::Optimistic);
            writeStudent(rs, classId);
            stuId = rs.text(QStringLiteral("StuID"));
            m_browser.addEntry(stuId, number, {name});
        }
        rs.close();
        m_browser.ShowStuDetail(stuId);
        if (m_editMode != 1)
            m_browser.ShowStuFamily(stuId);
    });
    if (taken) {
        qm::ui::notice(this, QStringLiteral("学号 ") + number + QStringLiteral(" 已经存在"));
        m_ui->txtStuNo->setFocus();
        return;
    }
    if (done)
        accept();
}
