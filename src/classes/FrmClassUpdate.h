#pragma once

#include "session/Editing.h"
#include "controls/KeyedTree.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmClassUpdate;
}

// 编辑班级: adds an entry under the given node of the class window's tree, or
// renames that node; writes Classes and then the tree.
class FrmClassUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Raises qm::Error(RowNotFound) when the class to rename is gone.
    FrmClassUpdate(qm::ui::EditorMode mode, const qm::ui::TreeNode& node, QWidget* parent = nullptr);
    ~FrmClassUpdate() override;

private:
    void onOk();
    // False when the name is taken (nothing written).
    bool rename(const QString& name);
    bool add(const QString& name);

    std::unique_ptr<Ui::FrmClassUpdate> m_ui;
    qm::ui::TreeNode m_node;
    qm::ui::EditorMode m_mode;
};
