#pragma once

#include "classes/ClassStore.h"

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
    // Shows the notice of what keeps an entry from being deleted; true when nothing does.
    bool noticeBlocker(qm::ClassStore::Blocker blocker);
    void onAdd();
    void onEdit();
    void onDel();

    std::unique_ptr<Ui::FrmClass> m_ui;
};
