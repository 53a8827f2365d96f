#pragma once

#include "controls/FileDialog.h"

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
// FrmArchivesUpdate, which puts its result back through the functions below.
class FrmArchives final : public QWidget
{
    Q_OBJECT

public:
    // Raises qm::Error when the database cannot be read (the window does not open then).
    explicit FrmArchives(QWidget* parent = nullptr);
    ~FrmArchives() override;

    // Fills the card with the entry and shows the download link when it has a
    // document (one byte at least). Raises qm::Error.
    void ShowArcDetail(const QString& arcId);
    // Empties the card and hides the download link.
    void ClearArcDetail();

    // What the editor reads and writes back.
    // The class identifier of the selected node ("0" for the root).
    QString selectedClassId() const;
    // The identifier of the current entry; empty when the list is empty.
    QString selectedArchiveId() const;
    // The archive number on the card.
    QString shownArcNo() const;
    // Changes the current entry's number and name.
    void setSelectedEntry(const QString& arcNo, const QString& arcName);
    // Appends an entry and makes it the current, highlighted one.
    void addEntry(const QString& arcId, const QString& arcNo, const QString& arcName);

    qm::ui::KeyedTree& tree() const { return *m_tree; }
    qm::ui::KeyedList& list() const { return *m_list; }

private:
    void build();
    void listArchives();
    void showCurrent();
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
