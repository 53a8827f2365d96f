#include "FrmFamilyUpdate.h"

#include "ui_FrmFamilyUpdate.h"

#include "Const.h"
#include "EditorDialog.h"
#include "MessageBox.h"
#include "RecordId.h"
#include "Recordset.h"
#include "StoredText.h"
#include "StudentBrowser.h"

FrmFamilyUpdate::FrmFamilyUpdate(StudentBrowser& browser, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmFamilyUpdate>()), m_browser(browser), m_editMode(Const::EditMode)
{
    m_ui->setupUi(this);
    qm::ui::prepareEditorDialog(this, 6630, 3855);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmFamilyUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmFamilyUpdate::reject);
    Const::guard(this, [this] { load(); });
}

FrmFamilyUpdate::~FrmFamilyUpdate() = default;

void FrmFamilyUpdate::load()
{
    m_ui->CboSex->clear();
    m_ui->CboSex->addItem(QStringLiteral("男"));
    m_ui->CboSex->addItem(QStringLiteral("女"));
    if (m_editMode != 1) {
        m_ui->CboSex->setSelectedIndex(0);
        return;
    }
    const qm::Recordset& rs = m_browser.rsFamily();
    m_ui->txtName->setText(rs.text(QStringLiteral("Name")));
    m_ui->CboSex->setSelectedText(rs.text(QStringLiteral("Sex")));
    m_ui->txtRelation->setText(rs.text(QStringLiteral("Relationship")));
    m_ui->txtPhone->setText(rs.text(QStringLiteral("Phone")));
    m_ui->txtWorkingOrg->setText(rs.text(QStringLiteral("WorkingOrg")));
    m_ui->txtMemo->setPlainText(rs.text(QStringLiteral("Memo")));
}

void FrmFamilyUpdate::onOk()
{
    if (m_ui->txtName->text().trimmed().isEmpty()) {
        qm::ui::notice(this, QStringLiteral("请输入姓名"));
        m_ui->txtName->setFocus();
        return;
    }
    qm::Recordset& rs = m_browser.rsFamily();
    const bool done = Const::guard(this, [&] {
        const QString stuId = m_browser.selectedEntryId();
        try {
            if (m_editMode != 1) {
                rs.addNew();
                rs.setValue(QStringLiteral("ID"), qm::NewRecordID());
                rs.setValue(QStringLiteral("StuID"), stuId);
            }
            // Texts as typed: not trimmed, an empty box is empty text.
            rs.setValue(QStringLiteral("Name"), Const::storedText(m_ui->txtName->text()));
            rs.setValue(QStringLiteral("Sex"), Const::storedText(m_ui->CboSex->selectedText()));
            rs.setValue(QStringLiteral("Relationship"), Const::storedText(m_ui->txtRelation->text()));
            rs.setValue(QStringLiteral("Phone"), Const::storedText(m_ui->txtPhone->text()));
            rs.setValue(QStringLiteral("WorkingOrg"), Const::storedText(m_ui->txtWorkingOrg->text()));
            rs.setValue(QStringLiteral("Memo"), Const::storedText(m_ui->txtMemo->toPlainText()));
            rs.update();
        } catch (...) {
            // Nothing half-written: the grid goes back to what the table holds; the
            // dialog keeps the input for another try.
            if (rs.isOpen())
                rs.cancelUpdate();
            throw;
        }
    });
    if (done)
        accept();
}
