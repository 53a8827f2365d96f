#pragma once

#include "classes/ClassStore.h"
#include "session/Editing.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmClassUpdate;
}

// 编辑班级: adds a department or class under an entry of the class tree, or renames
// one, and hands back the row it stored; the class window then shows it in its tree.
class FrmClassUpdate final : public QDialog
{
    Q_OBJECT

public:
    using Result = qm::ClassRow;

    // Adding: `classId` is the entry to file under ("0" for the root), `upperText`
    // its name. Changing: `classId` is the entry to rename, `upperText` its parent's
    // name and `name` its own. Raises qm::Error(RowNotFound) when the entry to rename
    // is gone.
    FrmClassUpdate(qm::ui::EditorMode mode, const QString& classId, const QString& upperText, const QString& name,
                   QWidget* parent = nullptr);
    ~FrmClassUpdate() override;

    // What was stored, once accepted.
    Result result() const { return m_stored; }

private:
    void onOk();

    std::unique_ptr<Ui::FrmClassUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    QString m_classId;
    QString m_shownName; // the name the editor showed, changing
    Result m_stored;
};
