#pragma once

#include "domain/RecordKind.h"
#include "session/Editing.h"
#include "session/FieldMap.h"

#include <QDialog>
#include <QVariantMap>

#include <memory>

class QLineEdit;
class QPushButton;
namespace qm::ui {
class DatePick;
}

// The editor of one kind of student record (FrmPrizeUpdate, FrmPunishUpdate,
// FrmGradeUpdate by object name): adds a record for a student, or changes a record
// shown in the browser. No box is checked; the texts are stored as typed, the date
// as yyyy-mm-dd or null. When another user changed the record since the browser
// showed it, it asks before writing over that. It hands back the record as stored,
// for the browser to show without a new query.
class FrmRecordUpdate final : public QDialog
{
    Q_OBJECT

public:
    // The record as stored: ID, StuID and the kind's date and text columns.
    using Result = QVariantMap;

    // `row` holds StuID and StuName of the student when adding; when changing, the
    // record's values as the browser shows them (ID, StuName and the kind's date and
    // text columns). Raises qm::Error(RowNotFound) when the record to change is gone.
    FrmRecordUpdate(qm::ui::EditorMode mode, const qm::records::RecordKind& kind, const QVariantMap& row,
                    QWidget* parent = nullptr);
    ~FrmRecordUpdate() override;

    Result result() const { return m_result; }

private:
    void build();
    void onOk();

    qm::ui::EditorMode m_mode;
    const qm::records::RecordKind& m_kind;
    QVariantMap m_row;
    QVariantMap m_result;
    QLineEdit* m_name = nullptr; // txtStuName
    qm::ui::DatePick* m_date = nullptr;
    QPushButton* m_ok = nullptr;
    std::unique_ptr<qm::ui::FieldMap> m_fields;
};
