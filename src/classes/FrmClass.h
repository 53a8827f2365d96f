#pragma once

#include "ClassTreeBrowser.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FrmClass;
}

// 班级设置: the tree of departments and classes, changed node by node as entries
// are added, renamed and deleted (never reloaded while open).
class FrmClass final : public QWidget, public ClassTreeBrowser
{
    Q_OBJECT

public:
    // Loads the tree; raises qm::Error when the database cannot be read.
    explicit FrmClass(QWidget* parent = nullptr);
    ~FrmClass() override;

    qm::ui::TreeNode selectedNode() override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onAdd();
    void onEdit();
    void onDel();
    void openEditor(int editMode);

    std::unique_ptr<Ui::FrmClass> m_ui;
};
