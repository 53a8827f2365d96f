#pragma once

#include "domain/SchoolYear.h"
#include "evaluations/FrmScoreUpdate.h"
#include "evaluations/ScoreStore.h"
#include "reports/GridOutput.h"

#include <QDate>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class FrmScore;
}
namespace qm::ui {
class ClassStudentPane;
class FieldMap;
} // namespace qm::ui

// 学生测评管理: the class tree, the students of the chosen node, the school year
// and term, and the chosen student's evaluation for that term on a read-only card;
// adding and changing go through FrmScoreUpdate, whose stored evaluation the card
// then shows; 计算名次 ranks the node's students for the term by their totals.
class FrmScore final : public QWidget
{
    Q_OBJECT

public:
    // `today` decides the school year and term chosen at first and the last year
    // offered. Raises qm::Error when the database cannot be read (the window does
    // not open then).
    explicit FrmScore(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
    ~FrmScore() override;

    // What 打印 and 导出到Excel take: the chosen term's evaluations of the students
    // filed directly under the chosen node, under the card's captions.
    qm::reports::GridRows termRows() const;

    qm::ui::ClassStudentPane& pane() const;
    QDate today() const { return m_today; }
    QString firstYear() const;
    QString secondYear() const;
    QString term() const;
    qm::SchoolTerm chosenTerm() const { return {firstYear(), secondYear(), term()}; }

    // Fills the card with the student's evaluation for the chosen year and term
    // (empty boxes when there is none) and the chosen entry's number and name.
    void ShowScoreDetail(const QString& stuId);
    void ClearScoreDetail();

private:
    void showChosen();
    // Shows an evaluation as stored (none: an empty map) with the chosen entry's
    // number and name.
    void showScore(const QVariantMap& score);
    // The identifier of the chosen student's evaluation for the chosen term, or empty.
    QString chosenScoreId();
    // What the editor is given: the chosen student and term, and the evaluation to
    // change (empty when adding).
    FrmScoreUpdate::Input editorInput(const QString& scoreId) const;
    bool requireStudents();
    // The chosen evaluation's identifier, or none after the notice (no students,
    // `whenNone` when the student has no evaluation for the term, or a failure).
    std::optional<QString> requireScore(const QString& whenNone);
    void onAdd();
    void onEdit();
    void onDelete();
    void onOrder();

    qm::ScoreStore m_store;
    std::unique_ptr<Ui::FrmScore> m_ui;
    std::unique_ptr<qm::ui::FieldMap> m_card;
    QDate m_today;
};
