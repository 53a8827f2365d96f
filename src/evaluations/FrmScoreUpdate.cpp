#include "evaluations/FrmScoreUpdate.h"

#include "ui_FrmScoreUpdate.h"

#include "session/FieldMap.h"
#include "session/ClassStudentPane.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/EditorDialog.h"
#include "evaluations/FrmScore.h"
#include "controls/MessageBox.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "domain/ScoreFields.h"
#include "domain/ScoreNumbers.h"
#include "data/Transaction.h"
#include "data/RowChecks.h"

FrmScoreUpdate::FrmScoreUpdate(qm::ui::EditorMode mode, FrmScore& browser, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmScoreUpdate>()), m_mode(mode), m_browser(browser)
{
    m_ui->setupUi(this);
    m_fields = std::make_unique<qm::ui::FieldMap>(this, qm::kScoreFields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, 8850, 5445);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmScoreUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmScoreUpdate::reject);
    for (QLineEdit* box :
         {m_ui->txtSMoral, m_ui->txtSMoralPer, m_ui->txtSMind, m_ui->txtSMindPer, m_ui->txtSGmy, m_ui->txtSGmyPer})
        connect(box, &QLineEdit::textChanged, this, &FrmScoreUpdate::workOutTotal);

    const qm::ui::ClassStudentPane& pane = browser.pane();
    m_ui->txtStuNo->setText(pane.selectedStudentNo());
    m_ui->txtStuName->setText(pane.selectedStudentName());
    if (m_mode == qm::ui::EditorMode::Change) {
        qm::Recordset rs;
        qm::openRowOrFail(qm::session::Conn(), rs, QStringLiteral("Score"), QStringLiteral("ID"), browser.m_ScoreID,
                             qm::LockMode::ReadOnly);
        m_fields->load(rs);
        return;
    }
    m_ui->DtDate->setDate(browser.today());
    m_ui->txtSMoralPer->setText(QStringLiteral("20"));
    m_ui->txtSMindPer->setText(QStringLiteral("70"));
    m_ui->txtSGmyPer->setText(QStringLiteral("10"));
    // Empty until a score or weight is changed.
    m_ui->txtSTotal->clear();
}

FrmScoreUpdate::~FrmScoreUpdate() = default;

void FrmScoreUpdate::workOutTotal()
{
    using qm::numericValue;
    const double total = numericValue(m_ui->txtSMoral->text()) * numericValue(m_ui->txtSMoralPer->text()) / 100 +
                         numericValue(m_ui->txtSMind->text()) * numericValue(m_ui->txtSMindPer->text()) / 100 +
                         numericValue(m_ui->txtSGmy->text()) * numericValue(m_ui->txtSGmyPer->text()) / 100;
    m_ui->txtSTotal->setText(qm::totalText(total));
}

void FrmScoreUpdate::WriteRecord(qm::Recordset& row, const QString& stuId)
{
    if (m_mode == qm::ui::EditorMode::Add) {
        row.addNew();
        row.setValue(QStringLiteral("ID"), qm::NewRecordID());
        row.setValue(QStringLiteral("StuID"), stuId);
        row.setValue(QStringLiteral("SYear1"), m_browser.firstYear());
        row.setValue(QStringLiteral("SYear2"), m_browser.secondYear());
        row.setValue(QStringLiteral("STerm"), m_browser.term());
    }
    m_fields->store(row);
    row.update();
}

void FrmScoreUpdate::onOk()
{
    using qm::numericValue;
    if (!qm::weightsMakeHundred(numericValue(m_ui->txtSMoralPer->text()), numericValue(m_ui->txtSMindPer->text()),
                                   numericValue(m_ui->txtSGmyPer->text()))) {
        qm::ui::notice(this, QStringLiteral("所占比例相加未满足100，请重新设置"));
        return;
    }
    const bool stored = qm::ui::guard(this, [this] {
        qm::Connection& conn = qm::session::Conn();
        const QString stuId = m_browser.pane().selectedStudentId();
        qm::Recordset row;
        if (m_mode == qm::ui::EditorMode::Change) {
            // An evaluation another user deleted meanwhile is not written; the card
            // then shows that there is none.
            row.open(conn, QStringLiteral("SELECT * FROM Score WHERE ID = ?"), {m_browser.m_ScoreID},
                     qm::LockMode::Optimistic);
            if (row.recordCount() > 0)
                WriteRecord(row, stuId);
        } else {
            // Nothing is stored for a student another user has deleted meanwhile.
            qm::Transaction transaction(conn);
            qm::lockParentOrFail(qm::session::Conn(), QStringLiteral("students"), QStringLiteral("StuID"), stuId);
            row.open(conn, QStringLiteral("SELECT * FROM Score WHERE 1 = 0"), {}, qm::LockMode::Optimistic);
            WriteRecord(row, stuId);
            transaction.commit();
        }
        row.close();
        m_browser.ShowScoreDetail(stuId);
    });
    if (stored)
        accept();
}
