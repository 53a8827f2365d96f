#pragma once

#include "session/Editing.h"
#include "session/FieldMap.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class FrmStudentUpdate;
}
namespace qm::ui {
class ClassStudentPane;
}

// 编辑学生信息: adds a student to the class selected in the pane or changes the
// student selected in it, then puts the result back: the pane's entry, and through
// `showStored` the window's card and family page.
class FrmStudentUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Called with the stored student's identifier and whether it was added.
    using ShowStored = std::function<void(const QString& stuId, bool added)>;

    // Raises qm::Error(RowNotFound) when the student to change is gone.
    FrmStudentUpdate(qm::ui::EditorMode mode, qm::ui::ClassStudentPane& pane, ShowStored showStored,
                     QWidget* parent = nullptr);
    ~FrmStudentUpdate() override;

private:
    enum class Outcome
    {
        Stored,
        NumberTaken
    };
    void onOk();
    Outcome store(const QString& number, const QString& name);

    std::unique_ptr<Ui::FrmStudentUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    qm::ui::ClassStudentPane& m_pane;
    ShowStored m_showStored;
    std::unique_ptr<qm::ui::FieldMap> m_fields;
};
