#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FrmUserUpdate;
}
namespace qm {
class Recordset;
}

// Adds a user (EditMode 0) or changes the current row of the administration
// window's rsUser (EditMode 1). Passwords are stored only as their hash.
class FrmUserUpdate final : public QDialog
{
    Q_OBJECT

public:
    FrmUserUpdate(qm::Recordset& rsUser, QWidget* parent = nullptr);
    ~FrmUserUpdate() override;

private:
    void onOk();
    bool numberTaken(const QString& number);

    std::unique_ptr<Ui::FrmUserUpdate> m_ui;
    qm::Recordset& m_rsUser;
    int m_editMode = 0;
};
