#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class FrmLogin;
}

// The login dialog, the first window of every run: three failed attempts in all,
// then the run ends. A success sets CurUserNo/CurUserName, closes the dialog and
// emits qm::session::events().loggedIn().
class FrmLogin final : public QDialog
{
    Q_OBJECT

public:
    explicit FrmLogin(QWidget* parent = nullptr);
    ~FrmLogin() override;

    int failures() const { return m_failures; }

protected:
    void reject() override; // Esc and the cancel button end the run
    void showEvent(QShowEvent* event) override;

private:
    void onOk();
    void countFailure();

    std::unique_ptr<Ui::FrmLogin> m_ui;
    int m_failures = 0;
};
