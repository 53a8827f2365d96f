#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FrmPwdEdit;
}

// The logged-in user replaces their own password: the old one is checked against
// either stored form, the new one is stored as its hash.
class FrmPwdEdit final : public QDialog
{
    Q_OBJECT

public:
    explicit FrmPwdEdit(QWidget* parent = nullptr);
    ~FrmPwdEdit() override;

private:
    void onOk();

    std::unique_ptr<Ui::FrmPwdEdit> m_ui;
};
