/*
 * Builds the entry form, fills it from the store when an entry is being changed, and stores the
 * input when 确定 is pressed. The values read at opening stay in m_shown and go back to the store
 * with the change, so that a change made by someone else in between can be noticed. The dialog
 * closes as accepted only after a store call has returned an entry; every other outcome leaves it
 * open with its input.
 */
#include "archives/FrmArchivesUpdate.h"

#include "archives/ArchiveCard.h"
#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/ArchiveFields.h"
#include "domain/Session.h"
#include "session/FieldMap.h"
#include "session/Guard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmArchivesUpdate::FrmArchivesUpdate(qm::ui::EditorMode mode, const QString& classId, const QString& arcId,
                                     QWidget* parent)
    : QDialog(parent), m_mode(mode), m_classId(classId), m_arcId(arcId)
{
    build();
    m_fields = std::make_unique<qm::ui::FieldMap>(this, qm::kArchiveFields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, 8325, 5850);
    if (m_mode == qm::ui::EditorMode::Add)
        m_fields->clear();
    else {
        m_shown = qm::ArchiveStore(qm::session::Conn()).values(m_arcId);
        m_fields->load(m_shown);
    }
}

// Defined here because the header only declares FieldMap, and unique_ptr needs the complete type
// to delete it.
FrmArchivesUpdate::~FrmArchivesUpdate() = default;

void FrmArchivesUpdate::build()
{
    setObjectName(QStringLiteral("FrmArchivesUpdate"));
    setWindowTitle(QStringLiteral("编辑档案"));

    const qm::ui::BuiltArchiveCard card =
        qm::ui::buildArchiveCard(this, QStringLiteral("Frame1"), qm::ui::ArchiveCardUse::Edit);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setAutoDefault(false); // Enter does not press it
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(card.frame, 1);
    layout->addLayout(buttons);

    // Tab goes through the boxes, then 确定 and 取消: the order they are made in.
    connect(ok, &QPushButton::clicked, this, &FrmArchivesUpdate::onOk);
    connect(cancel, &QPushButton::clicked, this, &FrmArchivesUpdate::reject);
}

void FrmArchivesUpdate::onOk()
{
    // The card must hold boxes with exactly these object names: findChild gives null for a name it
    // does not find.
    auto* arcNo = findChild<QLineEdit*>(QStringLiteral("txtArcNo"));
    auto* arcName = findChild<QLineEdit*>(QStringLiteral("txtArcName"));
    // The checks stop at the first failure: with both boxes empty, only the number is asked for.
    if (!qm::ui::requireText(arcNo, arcNo->text(), QStringLiteral("请输入档案编号")) ||
        !qm::ui::requireText(arcName, arcName->text(), QStringLiteral("请输入档案名称")))
        return;
    const QVariantMap values = m_fields->values();
    bool changedMeanwhile = false;
    auto outcome = qm::ui::guarded(this, [&]() -> std::variant<qm::ArchiveEntry, qm::Taken> {
        qm::ArchiveStore store(qm::session::Conn());
        if (m_mode == qm::ui::EditorMode::Add)
            return store.add(m_classId, values);
        auto checked = store.change(m_arcId, values, m_shown);
        if (const auto* entry = std::get_if<qm::ArchiveEntry>(&checked))
            return *entry;
        if (const auto* taken = std::get_if<qm::Taken>(&checked))
            return *taken;
        // The third outcome of change() does not fit the return type, so it travels in this flag;
        // the empty entry returned below is only a filler and must not reach m_stored.
        changedMeanwhile = true;
        return qm::ArchiveEntry{};
    });
    if (outcome && changedMeanwhile) {
        // Another user's change is written over only when the user says so.
        if (!qm::ui::writeOverOtherChange(this))
            return;
        // Without m_shown there is nothing to compare with, so this call writes over the other
        // change. It replaces the filler, and can still fail or find the number taken, which the
        // checks below handle.
        outcome = qm::ui::guarded(this, [&] { return qm::ArchiveStore(qm::session::Conn()).change(m_arcId, values); });
    }
    if (!outcome)
        return; // the standard message was shown; the dialog keeps its values
    if (const auto* taken = std::get_if<qm::Taken>(&*outcome)) {
        qm::ui::notice(this, QStringLiteral("档案编号 ") + taken->value + QStringLiteral(" 已经存在"));
        arcNo->setFocus();
        return;
    }
    // Set before accept(), so that result() is ready once the dialog closes.
    m_stored = std::get<qm::ArchiveEntry>(*outcome);
    accept();
}
