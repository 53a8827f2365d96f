#pragma once

#include "KeyedTree.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmClassUpdate;
}
class ClassTreeBrowser;

// 编辑班级: with EditMode 0 adds an entry under the browser's selected node, with
// EditMode 1 renames that node; writes Classes and then the browser's tree.
class FrmClassUpdate final : public QDialog
{
    Q_OBJECT

public:
    explicit FrmClassUpdate(ClassTreeBrowser& browser, QWidget* parent = nullptr);
    ~FrmClassUpdate() override;

private:
    void onOk();
    bool nameTaken(const QString& name, const QString& upperId);
    void rename(const QString& name, bool& taken);
    void add(const QString& name, bool& taken);

    std::unique_ptr<Ui::FrmClassUpdate> m_ui;
    qm::ui::TreeNode m_node;
    int m_editMode = 0;
};
