#pragma once

#include "session/Editing.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FrmUser;
}
namespace qm {
class Recordset;
}

// User administration (for the user Admin only): the users in a read-only grid
// over rsUser, with add, change and delete; FrmUserUpdate hands back what it
// stored and the grid shows it.
class FrmUser final : public QWidget
{
    Q_OBJECT

public:
    explicit FrmUser(QWidget* parent = nullptr);
    ~FrmUser() override;

    // The grid's result set; its current row is the grid's selected row.
    qm::Recordset& rsUser() { return *m_rsUser; }

private:
    // F5: the users read again, the current one kept.
    void refresh();
    void onAdd();
    void onEdit();
    void onDelete();

    std::unique_ptr<Ui::FrmUser> m_ui;
    std::unique_ptr<qm::Recordset> m_rsUser;
};
