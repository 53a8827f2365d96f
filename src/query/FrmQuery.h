#pragma once

#include "controls/FileDialog.h"
#include "query/QueryStore.h"
#include "query/StudentFilter.h"
#include "reports/ExportToExcel.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
namespace Ui {
class FrmQuery;
}
namespace qm::ui {
class FieldMap;
class PagedFeed;
class RecordGrid;
} // namespace qm::ui
namespace qm {
class PagedQuery;
class Recordset;
} // namespace qm

// 综合查询: finds students across the class tree by the conditions of the frame
// "查询条件" and shows them (tab 0), the current student's card, family, records
// and evaluations (tabs 1 to 6) and the archives of the selected tree node (tab 7);
// the found students and the shown evaluations can be written to a workbook. The
// window only reads.
class FrmQuery final : public QWidget
{
    Q_OBJECT

public:
    enum Tab
    {
        Students,
        Card,
        Family,
        Prizes,
        Punishments,
        Grades,
        Scores,
        Archives
    };

    // `today` decides the school year and term chosen at first and the last year
    // offered. Raises qm::Error when the database cannot be read.
    explicit FrmQuery(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
    ~FrmQuery() override;

    // The kinds of the student export's columns (QueryStore::openStudentExport).
    static const QList<qm::CellKind>& studentExportKinds();

    // The filter of the last query (empty before the first).
    const qm::query::StudentFilter& filter() const { return m_Filter; }
    // The students read so far (a page at a time as the grid scrolls) and how many
    // the last query found: counted once the grid's first screen is painted, or at
    // once when asked before; raises qm::Error when the count fails.
    const qm::Recordset& rsQuery() const { return *m_rsQuery; }
    const qm::PagedQuery& pages() const { return *m_pages; }
    qint64 foundCount();
    // The current student's StuID, "0" when the query found nobody.
    QString currentStudentId() const;

    // The steps behind the buttons, each under the guard.
    void runQuery();
    void refreshTab();

    void ClearStudentCard();
    void ShowStudentCard(const QString& stuId);
    void ShowFamily(const QString& stuId);
    void ShowPrize(const QString& stuId);
    void ShowPunish(const QString& stuId);
    void ShowGrade(const QString& stuId);
    void ShowScore(const QString& stuId);
    void ShowClassArchives(const QString& classId);
    void ClearQueryArcDetail();
    void ShowQueryArcDetail(const QString& arcId);

protected:
    void customEvent(QEvent* event) override;

private:
    qm::query::FilterInput conditions() const;
    QString selectedClassId() const;
    static qm::QueryStore store();
    void showRecords(qm::ui::RecordGrid& grid, qm::Recordset& rs, const qm::records::RecordKind& kind,
                     const QString& stuId);
    void onScoreOption();
    void onScoreBox();
    void onArchiveChosen();
    void onDownload();
    void onPrint();
    void onStudentExport();
    void onScoreExport();
    // The save dialog of both exports; empty when cancelled.
    QString askWorkbookPath();
    // The export of both buttons: `whenEmpty` when nothing was found, else the save
    // dialog, the rows of the export statement streamed into the workbook and "导出成功！".
    void exportWorkbook(const QString& whenEmpty, const std::function<qm::QueryStore::Statement()>& statement,
                        const QList<qm::CellKind>& kinds);
    // Counts the statement's rows, refuses more than a sheet holds, then writes them
    // into the workbook at `path` as they are read, with progress for long exports;
    // true when it was written.
    bool writeWorkbook(const qm::QueryStore::Statement& statement, const QString& path,
                       const QList<qm::CellKind>& kinds);
    // The term and the order the evaluation boxes choose.
    qm::QueryStore::Term chosenTerm() const;
    qm::QueryStore::ScoreOrder scoreOrder() const;

    std::unique_ptr<Ui::FrmQuery> m_ui;
    QCheckBox* m_namePinyin = nullptr; // 姓名 matched as the quick find does
    std::unique_ptr<qm::ui::FieldMap> m_card;
    std::unique_ptr<qm::ui::FieldMap> m_archiveCard; // tab 7
    QPushButton* m_download = nullptr;               // Lbl_Download on the archive card
    std::unique_ptr<qm::Recordset> m_rsQuery;
    std::unique_ptr<qm::PagedQuery> m_pages;   // reads m_rsQuery
    std::unique_ptr<qm::ui::PagedFeed> m_feed; // the grid's way to m_pages
    std::optional<qint64> m_found = 0;         // none while the count is still to come
    std::unique_ptr<qm::Recordset> m_rsFamily;
    std::unique_ptr<qm::Recordset> m_rsPrize;
    std::unique_ptr<qm::Recordset> m_rsPunish;
    std::unique_ptr<qm::Recordset> m_rsGrade;
    std::unique_ptr<qm::Recordset> m_rsScore;
    qm::query::StudentFilter m_Filter;
    qm::ui::FileDialog m_dialog; // CommonDialog1
    QDate m_today;
};
