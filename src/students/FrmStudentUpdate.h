#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FrmStudentUpdate;
}
namespace qm {
class Recordset;
}
class StudentBrowser;

// 编辑学生信息: adds a student to the class selected in the student window
// (EditMode 0) or changes the student selected in its list (EditMode 1), then
// puts the result back into the window: its list entry, card and family page.
class FrmStudentUpdate final : public QDialog
{
    Q_OBJECT

public:
    explicit FrmStudentUpdate(StudentBrowser& browser, QWidget* parent = nullptr);
    ~FrmStudentUpdate() override;

private:
    void load();
    void onOk();
    bool numberTaken(const QString& number) const;
    void writeStudent(qm::Recordset& rs, const QString& classId);

    std::unique_ptr<Ui::FrmStudentUpdate> m_ui;
    StudentBrowser& m_browser;
    int m_editMode = 0;
};
