#pragma once

#include "changelog/ChangeLogStore.h"
#include "controls/FileDialog.h"

#include <QWidget>

class ChangeLogModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

// 操作日志 (for the user Admin only): the change log filtered by date range, user,
// table and text in the values, newest first and read as the grid scrolls; the
// selected entry's values before and after side by side, the changed ones marked;
// the filtered entries exported to a workbook.
class FrmChangeLog final : public QWidget
{
    Q_OBJECT

public:
    explicit FrmChangeLog(QWidget* parent = nullptr);

    // The filter as the boxes hold it now.
    qm::ChangeLogFilter filter() const;
    ChangeLogModel& model() { return *m_model; }
    // Whether a field of the detail pane is marked as changed.
    static bool isMarked(const QTableWidget& detail, int row);

    // Lists the entries the filter matches (the 查询 button).
    void onQuery();

private:
    void showDetail();
    void onExport();

    ChangeLogModel* m_model;
    QCheckBox* m_useDates;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QComboBox* m_user;
    QComboBox* m_table;
    QLineEdit* m_text;
    QTableView* m_grid;
    QTableWidget* m_detail;
    QPushButton* m_query;
    QPushButton* m_export;
    QPushButton* m_close;
    qm::ui::FileDialog m_dialog;
    qm::ChangeLogFilter m_shown; // the filter of the entries listed
};
