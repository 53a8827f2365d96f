#pragma once

#include "controls/FileDialog.h"
#include "session/FieldMap.h"

#include <QWidget>

#include <QVariantMap>

#include <memory>
#include <optional>

namespace Ui {
class FrmStudent;
}
namespace qm::ui {
class ClassStudentPane;
}
namespace qm {
class Recordset;
struct StoredStudent;
} // namespace qm
class QLabel;

// 学生信息管理: the class tree, the students of the chosen node, the chosen
// student's card (with the photo) and family members; adding and changing go
// through FrmStudentUpdate and FrmFamilyUpdate.
class FrmStudent final : public QWidget
{
    Q_OBJECT

public:
    // Loads the tree and the root's students; raises qm::Error when the database
    // cannot be read (the window does not open then).
    explicit FrmStudent(QWidget* parent = nullptr);
    ~FrmStudent() override;

    qm::ui::ClassStudentPane& pane() const;
    // Fills the card and the photo box from the student's row (empties them when the
    // row is gone); a photo that cannot be shown is reported (once) after the card's
    // values are filled.
    void ShowStuDetail(const QString& stuId);
    void ShowStuFamily(const QString& stuId);
    void ClearStuDetail();
    // Chooses the student's class in the tree and the student in the list, as by
    // hand. Raises qm::Error(RowNotFound) when the student is not there any more.
    void showStudent(const QString& classId, const QString& stuId);
    qm::Recordset& rsFamily() { return *m_rsFamily; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // F5: the tree, the list, the card and the family read again, what was chosen kept.
    void refresh();
    void showChosenStudent();
    void onAdd();
    void onEdit();
    void onDelete();
    void onPrint();
    void onFamilyAdd();
    void onFamilyEdit();
    void onFamilyDelete();
    void onPhotoPressed(Qt::MouseButton button, const QPoint& pos);
    void onSetPhoto();
    void onDeletePhoto();
    void highlightMenuEntry(QLabel* entry);
    bool studentSelected() const;
    // Shows a student the editor stored (nothing when it was cancelled): its entry
    // at the end of the list (added) or in its place (changed), and its card.
    void showStored(const std::optional<qm::StoredStudent>& student);
    // Shows a family member the editor stored: at the end of the grid (added) or in
    // the current row's place (changed).
    void showFamilyStored(const std::optional<QVariantMap>& member, bool added);

    std::unique_ptr<Ui::FrmStudent> m_ui;
    std::unique_ptr<qm::Recordset> m_rsFamily;
    std::unique_ptr<qm::ui::FieldMap> m_card;
    qm::ui::FileDialog m_commonDialog1; // CommonDialog1
};
