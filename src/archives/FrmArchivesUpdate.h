#pragma once

#include "archives/ArchiveStore.h"
#include "session/Editing.h"

#include <QDialog>
#include <QVariantMap>

#include <memory>

namespace qm::ui {
class FieldMap;
}

// 编辑档案: adds an archive entry under a node of the class tree, or changes an
// entry, and hands back what it stored; the browser then lists and shows it. The
// number and the name are required; the number is unique over the whole table
// without regard to letter case. When another user changed the entry since it was
// shown, it asks before writing over that. The document is not touched.
class FrmArchivesUpdate final : public QDialog
{
    Q_OBJECT

public:
    using Result = qm::ArchiveEntry;

    // Adding files the entry under `classId` ("0" for the root); changing changes
    // the entry `arcId`. Raises qm::Error(RowNotFound) when the entry to change is gone.
    FrmArchivesUpdate(qm::ui::EditorMode mode, const QString& classId, const QString& arcId, QWidget* parent = nullptr);
    ~FrmArchivesUpdate() override;

    // What was stored, once accepted.
    Result result() const { return m_stored; }

private:
    void build();
    void onOk();

    qm::ui::EditorMode m_mode;
    QString m_classId;   // where an entry is added
    QString m_arcId;     // the entry being changed
    QVariantMap m_shown; // its values as the editor showed them
    std::unique_ptr<qm::ui::FieldMap> m_fields;
    Result m_stored;
};
