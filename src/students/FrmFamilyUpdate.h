#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FrmFamilyUpdate;
}
class StudentBrowser;

// 编辑家庭成员信息: appends a family member of the student selected in the
// student window to its rsFamily (EditMode 0) or changes rsFamily's current row
// (EditMode 1); either is written to Family at once and shows in the grid.
class FrmFamilyUpdate final : public QDialog
{
    Q_OBJECT

public:
    explicit FrmFamilyUpdate(StudentBrowser& browser, QWidget* parent = nullptr);
    ~FrmFamilyUpdate() override;

private:
    void load();
    void onOk();

    std::unique_ptr<Ui::FrmFamilyUpdate> m_ui;
    StudentBrowser& m_browser;
    int m_editMode = 0;
};
