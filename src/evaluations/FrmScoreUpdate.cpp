/*
 * Fills a dialog with one student's evaluation, keeps its total in step with the typing and writes
 * it through ScoreStore. The constructor loads either the stored row or the starting values for a
 * new one. Edits then run workOutTotal, and onOk checks the weights before any write. The row as
 * loaded stays in m_shown, which onOk passes back to detect a change made in between. What the
 * store returns is kept in m_result for the caller to read after acceptance.
 */
#include "evaluations/FrmScoreUpdate.h"

#include "ui_FrmScoreUpdate.h"

#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/ScoreFields.h"
#include "domain/ScoreNumbers.h"
#include "domain/Session.h"
#include "evaluations/ScoreStore.h"
#include "session/FieldMap.h"
#include "session/Guard.h"

FrmScoreUpdate::FrmScoreUpdate(qm::ui::EditorMode mode, const Input& input, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmScoreUpdate>()), m_mode(mode), m_input(input)
{
    m_ui->setupUi(this);
    m_fields = std::make_unique<qm::ui::FieldMap>(this, qm::kScoreFields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, 8850, 5445);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmScoreUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmScoreUpdate::reject);
    // Connected before the boxes are filled, so text set below already triggers workOutTotal.
    for (QLineEdit* box :
         {m_ui->txtSMoral, m_ui->txtSMoralPer, m_ui->txtSMind, m_ui->txtSMindPer, m_ui->txtSGmy, m_ui->txtSGmyPer})
        connect(box, &QLineEdit::textChanged, this, &FrmScoreUpdate::workOutTotal);

    m_ui->txtStuNo->setText(input.stuNo);
    m_ui->txtStuName->setText(input.stuName);
    if (m_mode == qm::ui::EditorMode::Change) {
        m_shown = qm::ScoreStore(qm::session::Conn()).read(input.scoreId);
        m_fields->load(m_shown);
        return;
    }
    m_ui->DtDate->setDate(input.date);
    // These weights add up to 100 and so pass onOk's check untouched. Setting them can write a
    // total, which is why the total is cleared last.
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
    // Scores 80, 90 and 70 with weights 20, 70 and 10 give 16 + 63 + 7 = 86.
    const double total = numericValue(m_ui->txtSMoral->text()) * numericValue(m_ui->txtSMoralPer->text()) / 100 +
                         numericValue(m_ui->txtSMind->text()) * numericValue(m_ui->txtSMindPer->text()) / 100 +
                         numericValue(m_ui->txtSGmy->text()) * numericValue(m_ui->txtSGmyPer->text()) / 100;
    m_ui->txtSTotal->setText(qm::totalText(total));
}

void FrmScoreUpdate::onOk()
{
    using qm::numericValue;
    if (!qm::weightsMakeHundred(numericValue(m_ui->txtSMoralPer->text()), numericValue(m_ui->txtSMindPer->text()),
                                numericValue(m_ui->txtSGmyPer->text()))) {
        qm::ui::notice(this, QStringLiteral("所占比例相加未满足100，请重新设置"));
        return;
    }
    bool changedMeanwhile = false;
    // A conflict ends the lambda normally, so stored can be true with nothing written;
    // changedMeanwhile tells the two apart.
    bool stored = qm::ui::guard(this, [this, &changedMeanwhile] {
        qm::ScoreStore store(qm::session::Conn());
        if (m_mode == qm::ui::EditorMode::Add) {
            m_result = store.add(m_input.term, m_input.stuId, m_fields->values());
            return;
        }
        // An evaluation another user deleted meanwhile is not written.
        const auto outcome = store.change(m_input.scoreId, m_fields->values(), m_shown);
        if (std::holds_alternative<qm::Changed>(outcome))
            changedMeanwhile = true;
        else
            m_result = std::get<std::optional<QVariantMap>>(outcome).value_or(QVariantMap());
    });
    if (stored && changedMeanwhile) {
        // Another user's change is written over only when the user says so.
        if (!qm::ui::writeOverOtherChange(this))
            return;
        // Without m_shown the store skips the comparison, but a row deleted by now still yields an
        // empty result.
        stored = qm::ui::guard(this, [this] {
            m_result =
                qm::ScoreStore(qm::session::Conn()).change(m_input.scoreId, m_fields->values()).value_or(QVariantMap());
        });
    }
    // After a failure the dialog stays open with the typed values.
    if (stored)
        accept();
}
