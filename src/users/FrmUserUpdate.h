#pragma once

#include "session/Editing.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmUserUpdate;
}
namespace qm {
class Recordset;
}

// Adds a user or changes the current row of the administration window's rsUser.
// Passwords are stored only as their hash.
class FrmUserUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Raises qm::Error(RowNotFound) when the user to change is gone.
    FrmUserUpdate(qm::ui::EditorMode mode, qm::Recordset& rsUser, QWidget* parent = nullptr);
    ~FrmUserUpdate() override;

private:
    void onOk();
    // False when the number is taken (nothing written).
    bool store(const QString& number, const QString& name);

    std::unique_ptr<Ui::FrmUserUpdate> m_ui;
    qm::Recordset& m_rsUser;
    qm::ui::EditorMode m_mode;
};
