#pragma once

#include "session/Editing.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FrmClass;
}

// 班级设置: the tree of departments and classes, changed node by node as entries
// are added, renamed and deleted (never reloaded while open).
class FrmClass final : public QWidget
{
    Q_OBJECT

public:
    // Loads the tree; raises qm::Error when the database cannot be read.
    explicit FrmClass(QWidget* parent = nullptr);
    ~FrmClass() override;

private:
    // What keeps an entry from being deleted, as the database holds it now.
    enum class Blocker
    {
        None,
        Entries,
        Students
    };
    static Blocker blocker(const QString& classId);
    // Shows the notice of a blocker; true when there is none.
    bool noticeBlocker(Blocker blocker);
    void onAdd();
    void onEdit();
    void onDel();
    void openEditor(qm::ui::EditorMode mode);

    std::unique_ptr<Ui::FrmClass> m_ui;
};
