#pragma once

#include "controls/FileDialog.h"
#include "reports/GridOutput.h"

#include <QString>
#include <QWidget>

#include <memory>

class QPushButton;
namespace qm::ui {
class FieldMap;
}
namespace qm::ui {
class KeyedList;
class KeyedTree;
} // namespace qm::ui

// 班级档案管理: the class tree, the archive entries filed under exactly the chosen
// node (by number), the chosen entry on a read-only card, and its document, which
// is uploaded from a file and downloaded into one. Adding and changing go through
// FrmArchivesUpdate, whose stored entry the browser then lists and shows.
class FrmArchives final : public QWidget
{
    Q_OBJECT

public:
    // Raises qm::Error when the database cannot be read (the window does not open then).
    explicit FrmArchives(QWidget* parent = nullptr);
    ~FrmArchives() override;

    // What 打印 and 导出到Excel take: every entry of the list with all its fields.
    qm::reports::GridRows listRows() const;

private:
    void build();
    // The class identifier of the selected node ("0" for the root).
    QString selectedClassId() const;
    // The identifier of the current entry; empty when the list is empty.
    QString selectedArchiveId() const;
    // F5: the tree, the list and the card read again, what was chosen kept.
    void refresh();
    void listArchives();
    void showCurrent();
    // Fills the card with the entry and shows the download link when it has a
    // document (one byte at least). Raises qm::Error.
    void ShowArcDetail(const QString& arcId);
    // Empties the card and hides the download link.
    void ClearArcDetail();
    bool requireEntries();
    void onUpload();
    void onDownload();
    void onAdd();
    void onEdit();
    void onDelete();

    qm::ui::KeyedTree* m_tree = nullptr;
    qm::ui::KeyedList* m_list = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_close = nullptr;
    std::unique_ptr<qm::ui::FieldMap> m_card;
    qm::ui::FileDialog m_commonDialog1;
};
