#pragma once

#include "FileDialog.h"
#include "StudentBrowser.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FrmStudent;
}
class QLabel;

// 学生信息管理: the class tree, the students of the chosen class, the chosen
// student's card (with the photo) and family members; adding and changing go
// through FrmStudentUpdate and FrmFamilyUpdate, which read and write this window
// through StudentBrowser.
class FrmStudent final : public QWidget, public StudentBrowser
{
    Q_OBJECT

public:
    explicit FrmStudent(QWidget* parent = nullptr);
    ~FrmStudent() override;

    // Const::EntryBrowser
    QString selectedClassId() const override;
    QString selectedEntryId() const override;
    QString selectedEntryText() const override;
    QString selectedEntryColumn(int column) const override;
    void setSelectedEntry(const QString& text, const QStringList& columns) override;
    void addEntry(const QString& id, const QString& text, const QStringList& columns) override;

    // StudentBrowser
    QString cardStudentNo() const override;
    // Fills the card and the photo box from the student's row; a photo that cannot
    // be shown is reported (once) after the card's values are filled.
    void ShowStuDetail(const QString& stuId) override;
    void ShowStuFamily(const QString& stuId) override;
    qm::Recordset& rsFamily() override { return *m_rsFamily; }

    void ClearStuDetail();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void classChosen();
    void studentChosen();
    void showChosenStudent();
    void onAdd();
    void onEdit();
    void onDelete();
    void onFamilyAdd();
    void onFamilyEdit();
    void onFamilyDelete();
    void onPhotoPressed(Qt::MouseButton button, const QPoint& pos);
    void onSetPhoto();
    void onDeletePhoto();
    void highlightMenuEntry(QLabel* entry);
    bool studentSelected() const;

    std::unique_ptr<Ui::FrmStudent> m_ui;
    std::unique_ptr<qm::Recordset> m_rsFamily;
    qm::ui::FileDialog m_commonDialog1; // CommonDialog1
};
