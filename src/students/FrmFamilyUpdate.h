#pragma once

#include "session/Editing.h"
#include "session/FieldMap.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmFamilyUpdate;
}
namespace qm::ui {
class ClassStudentPane;
}
namespace qm {
class Recordset;
}

// 编辑家庭成员信息: appends a family member of the student selected in the pane to
// the window's rsFamily, or changes rsFamily's current row; either is written to
// Family at once and shows in the grid.
class FrmFamilyUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Raises qm::Error(RowNotFound) when the member to change is gone.
    FrmFamilyUpdate(qm::ui::EditorMode mode, qm::ui::ClassStudentPane& pane, qm::Recordset& rsFamily,
                    QWidget* parent = nullptr);
    ~FrmFamilyUpdate() override;

private:
    void onOk();

    std::unique_ptr<Ui::FrmFamilyUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    qm::ui::ClassStudentPane& m_pane;
    qm::Recordset& m_rsFamily;
    std::unique_ptr<qm::ui::FieldMap> m_fields;
};
