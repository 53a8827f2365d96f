#pragma once

#include "session/Editing.h"
#include "session/FieldMap.h"

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace Ui {
class FrmFamilyUpdate;
}

// 编辑家庭成员信息: adds a family member of a student or changes a member, writes it
// to Family at once and hands back the stored row; the window that opened it shows
// the row in its grid.
class FrmFamilyUpdate final : public QDialog
{
    Q_OBJECT

public:
    // The member's row by column, as stored.
    using Result = QVariantMap;

    // Adding: a member of the student `stuId` (`current` unused). Changing: the
    // member `current` (its row as the grid shows it, `stuId` unused); raises
    // qm::Error(RowNotFound) when it is gone.
    FrmFamilyUpdate(qm::ui::EditorMode mode, const QString& stuId, const QVariantMap& current,
                    QWidget* parent = nullptr);
    ~FrmFamilyUpdate() override;

    Result result() const { return m_stored; }

private:
    void onOk();

    std::unique_ptr<Ui::FrmFamilyUpdate> m_ui;
    qm::ui::EditorMode m_mode;
    QString m_stuId;
    QVariantMap m_current;
    std::unique_ptr<qm::ui::FieldMap> m_fields;
    Result m_stored;
};
