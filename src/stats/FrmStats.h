#pragma once

#include "stats/ScoreStats.h"

#include <QWidget>

#include <memory>

class QChartView;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace qm::ui {
class DropDown;
class KeyedList;
class KeyedTree;
} // namespace qm::ui

// 测评统计: for a class or department and a school term, the histogram of the
// evaluation totals in bands of ten with mean, median, minimum, maximum and the
// counts below 60 and at least 90; for a chosen student, their totals and ranks over
// all terms as lines. The charts are printed or saved as PNG or PDF.
class FrmStats final : public QWidget
{
    Q_OBJECT

public:
    // Loads the tree and the root's terms; raises qm::Error.
    explicit FrmStats(QWidget* parent = nullptr);
    ~FrmStats() override;

    // What is shown now (for the tests).
    const qm::stats::TermStats& shownStats() const { return m_stats; }
    const QList<qm::stats::Term>& terms() const { return m_terms; }
    QWidget* chartArea() const { return m_chartArea; }

private:
    // F5: the tree, the terms, the students and the charts read again, what was chosen kept.
    void refresh();
    void classChosen();
    void termChosen();
    void studentChosen();
    void showHistogram();
    void showHistory(const QString& stuName, const QList<qm::stats::TermPoint>& points);
    void onPrint();
    void onSave();
    QString title() const;

    qm::ui::KeyedTree* m_tree;
    qm::ui::DropDown* m_term;
    QLabel* m_summary;
    QStackedWidget* m_histogramPages;
    QChartView* m_histogram;
    QLabel* m_histogramEmpty;
    qm::ui::KeyedList* m_students;
    QStackedWidget* m_historyPages;
    QChartView* m_history;
    QLabel* m_historyEmpty;
    QWidget* m_chartArea;
    QPushButton* m_print;
    QPushButton* m_save;
    QPushButton* m_close;
    QList<qm::stats::Term> m_terms;
    qm::stats::TermStats m_stats;
};
