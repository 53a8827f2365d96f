#pragma once

#include "session/Editing.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmScoreUpdate;
}
namespace qm::ui {
class FieldMap;
}
namespace qm {
class Recordset;
}
class FrmScore;

// 编辑测评信息: adds the chosen student's evaluation for the browser's school year
// and term, or changes the evaluation the browser names (m_ScoreID). The total is
// worked out from the scores and weights as they are typed; the weights must add
// up to 100. Afterwards the browser shows the stored evaluation.
class FrmScoreUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Raises qm::Error(RowNotFound) when the evaluation to change is gone.
    FrmScoreUpdate(qm::ui::EditorMode mode, FrmScore& browser, QWidget* parent = nullptr);
    ~FrmScoreUpdate() override;

private:
    void workOutTotal();
    void onOk();
    void WriteRecord(qm::Recordset& row, const QString& stuId);

    std::unique_ptr<Ui::FrmScoreUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    FrmScore& m_browser;
    std::unique_ptr<qm::ui::FieldMap> m_fields;
};
