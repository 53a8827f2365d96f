#pragma once

#include "domain/SchoolYear.h"
#include "session/Editing.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace Ui {
class FrmScoreUpdate;
}
namespace qm::ui {
class FieldMap;
}

// 编辑测评信息: adds a student's evaluation for a school year and term, or changes
// an evaluation. The total is worked out from the scores and weights as they are
// typed; the weights must add up to 100. When another user changed the evaluation
// since it was shown, it asks before writing over that. It hands back the evaluation as stored,
// for the browser's card.
class FrmScoreUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Whose evaluation, for which term.
    struct Input
    {
        QString stuId;
        QString stuNo;
        QString stuName;
        qm::SchoolTerm term;
        QString scoreId; // the evaluation to change; empty when adding
        QDate date;      // the date an added evaluation starts with
    };
    // The evaluation as stored, every column by name; empty when the evaluation to
    // change was deleted by another user meanwhile and nothing was written.
    using Result = QVariantMap;

    // Raises qm::Error(RowNotFound) when the evaluation to change is gone.
    FrmScoreUpdate(qm::ui::EditorMode mode, const Input& input, QWidget* parent = nullptr);
    ~FrmScoreUpdate() override;

    Result result() const { return m_result; }

private:
    void workOutTotal();
    void onOk();

    std::unique_ptr<Ui::FrmScoreUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    Input m_input;
    Result m_result;
    QVariantMap m_shown; // the evaluation to change, as the editor showed it
    std::unique_ptr<qm::ui::FieldMap> m_fields;
};
