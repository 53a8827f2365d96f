#pragma once

#include "domain/RecordKind.h"
#include "records/RecordStore.h"
#include "reports/GridOutput.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FrmRecord;
}
namespace qm::ui {
class ClassStudentPane;
class PagedFeed;
} // namespace qm::ui
namespace qm {
class PagedQuery;
class Recordset;
struct PagedStatement;
} // namespace qm

// The browser of one kind of student record (prizes, punishments or
// certifications): the class tree, the students of the chosen node with "<全部>"
// in front, and a read-only grid of the chosen student's records (or of every
// student of the node), ordered by student number and, within a student, newest
// date first. The rows are read a page at a time as the grid scrolls; a click on a
// column's caption orders them by it, a second click the other way. Adding and
// changing go through FrmRecordUpdate, which hands back what it stored; while the
// grid holds every row the browser mirrors that into the grid's result set (a new
// record as its last row, a changed one in its place) until the next choice reads
// the table again; while rows remain unread it reads the rows again down to the
// record, so that the pages still to come follow on. The set itself never writes.
class FrmRecord : public QWidget
{
    Q_OBJECT

public:
    // Loads the tree and the root's records; raises qm::Error when the database
    // cannot be read (the window does not open then).
    FrmRecord(const qm::records::RecordKind& kind, QWidget* parent = nullptr);
    ~FrmRecord() override;

    const qm::records::RecordKind& kind() const { return m_kind; }
    qm::ui::ClassStudentPane& pane() const;
    // rsPrize, rsPunish or rsGrade: the grid's rows, current row the selected one.
    qm::Recordset& records() { return *m_records; }
    // F5: the tree, the list and the grid read again, what was chosen kept.
    void refresh();
    // What 打印 and 导出到Excel take: the grid and the paged reading behind it.
    qm::reports::GridRows gridRows() const;

private:
    // The title of the printed table and the workbook's name: the window's caption
    // and the class or student the grid shows.
    QString outputTitle() const;
    void studentChosen();
    // Reads the grid's rows again: the first page of `statement`.
    void showRecords(const qm::PagedStatement& statement);
    // Shows the stored record in the grid as described above.
    void mirror(const QVariantMap& stored, bool added);
    void onAdd();
    void onEdit();
    void onDelete();
    bool hasRecords() const;

    const qm::records::RecordKind& m_kind;
    qm::RecordStore m_store;
    std::unique_ptr<Ui::FrmRecord> m_ui;
    std::unique_ptr<qm::Recordset> m_records;
    std::unique_ptr<qm::PagedQuery> m_pages; // reads m_records
    std::unique_ptr<qm::ui::PagedFeed> m_feed;
};

// 学生奖励管理
class FrmPrize final : public FrmRecord
{
    Q_OBJECT

public:
    explicit FrmPrize(QWidget* parent = nullptr) : FrmRecord(qm::records::kPrizeKind, parent) {}
};

// 学生惩罚管理
class FrmPunish final : public FrmRecord
{
    Q_OBJECT

public:
    explicit FrmPunish(QWidget* parent = nullptr) : FrmRecord(qm::records::kPunishKind, parent) {}
};

// 学生考级管理
class FrmGrade final : public FrmRecord
{
    Q_OBJECT

public:
    explicit FrmGrade(QWidget* parent = nullptr) : FrmRecord(qm::records::kGradeKind, parent) {}
};
