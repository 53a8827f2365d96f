#pragma once

#include "session/Editing.h"
#include "users/UserStore.h"

#include <QDialog>

#include <memory>

namespace Ui {
class FrmUserUpdate;
}

// Adds a user or changes one, and hands back the user as stored. Passwords are
// stored only as their hash.
class FrmUserUpdate final : public QDialog
{
    Q_OBJECT

public:
    using Result = qm::UserStore::User;

    // Changing: the user numbered `userNo`, shown as stored now; raises
    // qm::Error(RowNotFound) when the user is gone. Adding: `userNo` is not read.
    FrmUserUpdate(qm::ui::EditorMode mode, const QString& userNo, QWidget* parent = nullptr);
    ~FrmUserUpdate() override;

    // The user as stored, once the dialog was accepted.
    Result result() const { return m_result; }

private:
    void onOk();

    std::unique_ptr<Ui::FrmUserUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    qm::UserStore::User m_before; // changing: the user as shown
    Result m_result;
};
