#pragma once

#include "session/Editing.h"
#include "session/FieldMap.h"
#include "domain/RecordKind.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
namespace qm::ui {
class ClassStudentPane;
}
namespace qm {
class Recordset;
}
namespace qm::ui {
class DatePick;
}

// The editor of one kind of student record (FrmPrizeUpdate, FrmPunishUpdate,
// FrmGradeUpdate by object name): adds a record for the student chosen in the
// browser's pane, or changes the browser's current record. No box is checked; the
// texts are stored as typed, the date as yyyy-mm-dd or null. What was stored is
// then mirrored into the browser's result set (a new record as its last row), so
// the grid shows it without a new query.
class FrmRecordUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Raises qm::Error(RowNotFound) when the record to change is gone.
    FrmRecordUpdate(qm::ui::EditorMode mode, const qm::records::RecordKind& kind, qm::ui::ClassStudentPane& pane,
                    qm::Recordset& records, QWidget* parent = nullptr);
    ~FrmRecordUpdate() override;

private:
    void build();
    void onOk();
    // Writes the boxes into `row` of the record table and stores it.
    void WriteRecord(qm::Recordset& row, const QString& stuId);
    void mirror(const qm::Recordset& stored);

    qm::ui::EditorMode m_mode;
    const qm::records::RecordKind& m_kind;
    qm::ui::ClassStudentPane& m_pane;
    qm::Recordset& m_records;
    QLineEdit* m_name = nullptr; // txtStuName
    qm::ui::DatePick* m_date = nullptr;
    QPushButton* m_ok = nullptr;
    std::unique_ptr<qm::ui::FieldMap> m_fields;
};
