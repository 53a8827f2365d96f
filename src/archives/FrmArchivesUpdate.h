#pragma once

#include "session/Editing.h"

#include <QDialog>

#include <memory>

namespace qm::ui {
class FieldMap;
}
namespace qm {
class Recordset;
}
class FrmArchives;
class QPushButton;

// 编辑档案: adds an archive entry under the browser's selected node, or changes the
// browser's current entry. The number and the name are required; the number is
// unique over the whole table without regard to letter case. Afterwards the
// browser's list entry and card show what was stored. The document is not touched.
class FrmArchivesUpdate final : public QDialog
{
    Q_OBJECT

public:
    // Raises qm::Error(RowNotFound) when the entry to change is gone.
    FrmArchivesUpdate(qm::ui::EditorMode mode, FrmArchives& browser, QWidget* parent = nullptr);
    ~FrmArchivesUpdate() override;

private:
    void build();
    void onOk();
    void WriteRecord(qm::Recordset& row, const QString& classId);

    qm::ui::EditorMode m_mode;
    FrmArchives& m_browser;
    QString m_arcId; // the entry being changed
    std::unique_ptr<qm::ui::FieldMap> m_fields;
};
