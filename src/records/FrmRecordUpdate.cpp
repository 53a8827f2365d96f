#include "records/FrmRecordUpdate.h"

#include "session/FieldMap.h"
#include "session/ClassStudentPane.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/DatePick.h"
#include "controls/EditorDialog.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/Transaction.h"
#include "data/RowChecks.h"

#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

using qm::records::RecordKind;

namespace {

const QString kStuName = QStringLiteral("StuName");

QWidget* makeTextBox(const RecordKind::TextBox& box, QWidget* parent)
{
    QWidget* w;
    if (box.multiLine) {
        auto* memo = new QPlainTextEdit(parent);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setTabChangesFocus(true);
        // The dialog's own size decides the boxes' height, not their wish for more.
        memo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        memo->setMinimumHeight(48);
        w = memo;
    } else {
        w = new QLineEdit(parent);
    }
    w->setObjectName(QString::fromLatin1(box.name));
    return w;
}

} // namespace

FrmRecordUpdate::FrmRecordUpdate(qm::ui::EditorMode mode, const RecordKind& kind, qm::ui::ClassStudentPane& pane,
                                 qm::Recordset& records, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_kind(kind), m_pane(pane), m_records(records)
{
    build();
    const std::array<qm::Field, 3> fields{{
        {kind.dateColumn(), nullptr, "DtDate", qm::FieldKind::Date},
        {kind.textColumn(0), nullptr, kind.textBoxes[0].name},
        {kind.textColumn(1), nullptr, kind.textBoxes[1].name},
    }};
    m_fields = std::make_unique<qm::ui::FieldMap>(this, fields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, kind.editorWidthTwips, kind.editorHeightTwips);

    if (m_mode == qm::ui::EditorMode::Add) {
        m_name->setText(m_pane.selectedStudentName());
        m_date->setDate(QDate::currentDate());
        return;
    }
    qm::requireRow(qm::session::Conn(), QString::fromLatin1(kind.table), QStringLiteral("ID"), m_records.value(QStringLiteral("ID")));
    m_name->setText(m_records.text(kStuName));
    m_fields->load(m_records);
}

FrmRecordUpdate::~FrmRecordUpdate() = default;

void FrmRecordUpdate::build()
{
    setObjectName(QString::fromLatin1(m_kind.editor));
    setWindowTitle(QString::fromUtf8(m_kind.editorCaption));

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    m_name = new QLineEdit(frame);
    m_name->setObjectName(QStringLiteral("txtStuName"));
    m_name->setEnabled(false);
    m_date = new qm::ui::DatePick(frame);
    m_date->setObjectName(QStringLiteral("DtDate"));
    QWidget* boxes[] = {m_name, m_date, makeTextBox(m_kind.textBoxes[0], frame),
                        makeTextBox(m_kind.textBoxes[1], frame)};
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString::fromUtf8(m_kind.grid[std::size_t(row)].caption), frame);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setBuddy(boxes[row]);
        const bool tall = qobject_cast<QPlainTextEdit*>(boxes[row]) != nullptr;
        grid->addWidget(label, row, 0, tall ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(boxes[row], row, 1);
        grid->setRowStretch(row, tall ? 1 : 0);
    }
    m_date->setMaximumWidth(m_date->sizeHint().width() * 3 / 2);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("cmdOk"));
    m_ok->setAutoDefault(false); // Enter does not press it
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    setTabOrder(m_date, boxes[2]);
    setTabOrder(boxes[2], boxes[3]);
    setTabOrder(boxes[3], m_ok);
    setTabOrder(m_ok, cancel);
    connect(m_ok, &QPushButton::clicked, this, &FrmRecordUpdate::onOk);
    connect(cancel, &QPushButton::clicked, this, &FrmRecordUpdate::reject);
}

void FrmRecordUpdate::WriteRecord(qm::Recordset& row, const QString& stuId)
{
    if (m_mode == qm::ui::EditorMode::Add) {
        row.addNew();
        row.setValue(QStringLiteral("ID"), qm::NewRecordID());
        row.setValue(QStringLiteral("StuID"), stuId);
    }
    m_fields->store(row);
    row.update();
}

void FrmRecordUpdate::onOk()
{
    const bool stored = qm::ui::guard(this, [&] {
        const QString table = QString::fromLatin1(m_kind.table);
        qm::Connection& conn = qm::session::Conn();
        qm::Transaction transaction(conn);
        qm::Recordset row;
        QString stuId;
        if (m_mode == qm::ui::EditorMode::Add) {
            stuId = m_pane.selectedStudentId();
            // Nothing is stored for a student another user has deleted meanwhile.
            qm::lockParentOrFail(qm::session::Conn(), QStringLiteral("students"), QStringLiteral("StuID"), stuId);
            row.open(conn, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), {}, qm::LockMode::Optimistic);
        } else {
            // Read afresh: a record deleted meanwhile is a failure, not a silent no-op.
            qm::openRowOrFail(qm::session::Conn(), row, table, QStringLiteral("ID"), m_records.value(QStringLiteral("ID")),
                                 qm::LockMode::Optimistic);
        }
        WriteRecord(row, stuId);
        transaction.commit();
        // The browser's set mirrors the table only once the table holds the record.
        mirror(row);
    });
    if (stored)
        accept();
}

void FrmRecordUpdate::mirror(const qm::Recordset& stored)
{
    if (m_mode == qm::ui::EditorMode::Add) {
        m_records.addNew();
        for (const char* column : {"ID", "StuID"})
            m_records.setValue(QString::fromLatin1(column), stored.value(QString::fromLatin1(column)));
    }
    for (const char* column : {m_kind.dateColumn(), m_kind.textColumn(0), m_kind.textColumn(1)})
        m_records.setValue(QString::fromLatin1(column), stored.value(QString::fromLatin1(column)));
    m_records.setValue(kStuName, m_name->text());
    m_records.update();
}
