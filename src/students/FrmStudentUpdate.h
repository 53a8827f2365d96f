#pragma once

#include "session/Editing.h"
#include "session/FieldMap.h"
#include "students/StudentStore.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmStudentUpdate;
}

// 编辑学生信息: adds a student to a class or changes a student, and hands back what
// it stored; the window that opened it shows the result in its list and card.
class FrmStudentUpdate final : public QDialog
{
    Q_OBJECT

public:
    using Result = qm::StoredStudent;

    // Adding: a student of the class `classId` (`stuId` unused). Changing: the
    // student `stuId` (`classId` unused), opened on its stored values; raises
    // qm::Error(RowNotFound) when it is gone. 确定 refuses to overwrite a change
    // another user made meanwhile.
    FrmStudentUpdate(qm::ui::EditorMode mode, const QString& classId, const QString& stuId, QWidget* parent = nullptr);
    ~FrmStudentUpdate() override;

    // The student as stored, once the dialog was accepted.
    Result result() const { return m_stored; }

private:
    void onOk();

    std::unique_ptr<Ui::FrmStudentUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    QString m_classId;
    QString m_stuId;
    QVariantMap m_read; // the student as opened, for changing
    std::unique_ptr<qm::ui::FieldMap> m_fields;
    Result m_stored;
};
