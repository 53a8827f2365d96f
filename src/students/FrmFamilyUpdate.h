#pragma once

#include "Editing.h"
#include "FieldMap.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmFamilyUpdate;
}
namespace Const {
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
    FrmFamilyUpdate(Const::EditorMode mode, Const::ClassStudentPane& pane, qm::Recordset& rsFamily,
                    QWidget* parent = nullptr);
    ~FrmFamilyUpdate() override;

private:
    void onOk();

    std::unique_ptr<Ui::FrmFamilyUpdate> m_ui;
    Const::EditorMode m_mode;
    Const::ClassStudentPane& m_pane;
    qm::Recordset& m_rsFamily;
    std::unique_ptr<Const::FieldMap> m_fields;
};
