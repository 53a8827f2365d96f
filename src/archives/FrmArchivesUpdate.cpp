#include "archives/FrmArchivesUpdate.h"

#include "domain/ArchiveFields.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/DatePick.h"
#include "controls/EditorDialog.h"
#include "data/Error.h"
#include "session/FieldMap.h"
#include "archives/FrmArchives.h"
#include "controls/MessageBox.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/Transaction.h"
#include "data/RowChecks.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every column but the document, which the editor never reads nor writes.
const QString kColumns = QStringLiteral("ID, ClassID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo");

// The entry's row (without its document), or qm::Error(RowNotFound) when another
// user has deleted it.
void openEntry(qm::Recordset& rs, const QString& arcId, qm::LockMode mode)
{
    rs.open(qm::session::Conn(), QStringLiteral("SELECT %1 FROM Archives WHERE ID = ?").arg(kColumns), {arcId}, mode);
    if (rs.recordCount() == 0)
        throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("archive %1 is gone").arg(arcId));
}

} // namespace

FrmArchivesUpdate::FrmArchivesUpdate(qm::ui::EditorMode mode, FrmArchives& browser, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_browser(browser)
{
    build();
    m_fields = std::make_unique<qm::ui::FieldMap>(this, qm::kArchiveFields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, 8325, 5850);
    if (m_mode == qm::ui::EditorMode::Add) {
        m_fields->clear();
        return;
    }
    m_arcId = browser.selectedArchiveId();
    qm::Recordset rs;
    openEntry(rs, m_arcId, qm::LockMode::ReadOnly);
    m_fields->load(rs);
}

FrmArchivesUpdate::~FrmArchivesUpdate() = default;

void FrmArchivesUpdate::build()
{
    setObjectName(QStringLiteral("FrmArchivesUpdate"));
    setWindowTitle(QStringLiteral("编辑档案"));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    const auto line = [frame](const char* name) {
        auto* box = new QLineEdit(frame);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    const auto memo = [frame](const char* name) {
        auto* box = new QPlainTextEdit(frame);
        box->setObjectName(QLatin1String(name));
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setTabChangesFocus(true);
        // The dialog's own size decides the boxes' height, not their wish for more.
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        box->setMinimumHeight(48);
        return box;
    };
    auto* date = new qm::ui::DatePick(frame);
    date->setObjectName(QStringLiteral("DtDate"));
    QWidget* boxes[] = {line("txtArcNo"),   line("txtArcName"), line("txtKeyword"), date,
                        memo("txtContent"), memo("txtMemo")};
    const char* captions[] = {"档案编号", "档案名称", "关 键 字", "制定日期", "主要内容", "备    注"};
    for (int row = 0; row < 6; ++row) {
        auto* label = new QLabel(QString::fromUtf8(captions[row]), frame);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setBuddy(boxes[row]);
        const bool tall = qobject_cast<QPlainTextEdit*>(boxes[row]) != nullptr;
        grid->addWidget(label, row, 0, tall ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(boxes[row], row, 1, row == 3 ? Qt::AlignLeft : Qt::Alignment());
        grid->setRowStretch(row, tall ? 1 : 0);
    }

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
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    for (int i = 0; i + 1 < 6; ++i)
        setTabOrder(boxes[i], boxes[i + 1]);
    setTabOrder(boxes[5], ok);
    setTabOrder(ok, cancel);
    connect(ok, &QPushButton::clicked, this, &FrmArchivesUpdate::onOk);
    connect(cancel, &QPushButton::clicked, this, &FrmArchivesUpdate::reject);
}

void FrmArchivesUpdate::WriteRecord(qm::Recordset& row, const QString& classId)
{
    if (m_mode == qm::ui::EditorMode::Add) {
        row.addNew();
        row.setValue(QStringLiteral("ID"), qm::NewRecordID());
        row.setValue(QStringLiteral("ClassID"), classId);
    }
    m_fields->store(row);
    row.update();
}

void FrmArchivesUpdate::onOk()
{
    auto* arcNo = findChild<QLineEdit*>(QStringLiteral("txtArcNo"));
    auto* arcName = findChild<QLineEdit*>(QStringLiteral("txtArcName"));
    if (!qm::ui::requireText(arcNo, arcNo->text(), QStringLiteral("请输入档案编号")) ||
        !qm::ui::requireText(arcName, arcName->text(), QStringLiteral("请输入档案名称")))
        return;
    const QString no = arcNo->text();
    const QString name = arcName->text();
    const bool add = m_mode == qm::ui::EditorMode::Add;
    bool taken = false;
    const bool stored = qm::ui::guard(this, [&] {
        qm::Connection& conn = qm::session::Conn();
        // The check and the write in one transaction, so the number is still free
        // when the row is stored.
        qm::Transaction transaction(conn);
        // Unique over the whole table whatever node an entry is filed under; the
        // entry's own row does not count, so a change of letter case alone is saved.
        taken = qm::takenElsewhere(qm::session::Conn(), QStringLiteral("Archives"), QStringLiteral("ArcNo"), no, QStringLiteral("ID"),
                                      add ? QVariant() : QVariant(m_arcId));
        if (taken)
            return;
        const QString classId = m_browser.selectedClassId();
        // Nothing is filed under a department or class another user has deleted
        // meanwhile: such an entry would never be listed, yet hold its number.
        if (add && classId != QLatin1String("0"))
            qm::lockParentOrFail(qm::session::Conn(), QStringLiteral("Classes"), QStringLiteral("ClassID"), classId);
        qm::Recordset row;
        if (add)
            row.open(conn, QStringLiteral("SELECT %1 FROM Archives WHERE 1 = 0").arg(kColumns), {},
                     qm::LockMode::Optimistic);
        else
            openEntry(row, m_arcId, qm::LockMode::Optimistic);
        WriteRecord(row, classId);
        transaction.commit();
        const QString arcId = row.text(QStringLiteral("ID"));
        row.close();
        if (add)
            m_browser.addEntry(arcId, no, name);
        else
            m_browser.setSelectedEntry(no, name);
        m_browser.ShowArcDetail(arcId);
    });
    if (taken) {
        qm::ui::notice(this, QStringLiteral("档案编号 ") + no + QStringLiteral(" 已经存在"));
        arcNo->setFocus();
        return;
    }
    if (stored)
        accept();
}
