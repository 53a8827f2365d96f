/*
 * Edits one dated student record in a dialog whose captions, boxes and size come from a
 * RecordKind. The constructor builds the widgets, maps the three editable ones to their columns
 * and, for a change, fills them from the row passed in. onOk writes through a RecordStore, keeps
 * the stored row in m_result and accepts only after the write went through. The row passed in also
 * serves as the state the record is expected to have, which is how another user's change gets
 * noticed.
 */
#include "records/FrmRecordUpdate.h"

#include "controls/DatePick.h"
#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/Session.h"
#include "records/RecordStore.h"
#include "session/Guard.h"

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

const QString kId = QStringLiteral("ID");
const QString kStuId = QStringLiteral("StuID");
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
        // With the vertical policy Ignored the size hint no longer counts, so this minimum keeps
        // the box from being squeezed away.
        memo->setMinimumHeight(48);
        w = memo;
    } else {
        w = new QLineEdit(parent);
    }
    w->setObjectName(QString::fromLatin1(box.name));
    return w;
}

} // namespace

FrmRecordUpdate::FrmRecordUpdate(qm::ui::EditorMode mode, const RecordKind& kind, const QVariantMap& row,
                                 QWidget* parent)
    : QDialog(parent), m_mode(mode), m_kind(kind), m_row(row)
{
    // The widgets and their object names must exist before the FieldMap is made, since it gets
    // only the dialog and those names.
    build();
    const std::array<qm::Field, 3> fields{{
        {kind.dateColumn(), nullptr, "DtDate", qm::FieldKind::Date},
        {kind.textColumn(0), nullptr, kind.textBoxes[0].name},
        {kind.textColumn(1), nullptr, kind.textBoxes[1].name},
    }};
    m_fields = std::make_unique<qm::ui::FieldMap>(this, fields, qm::ui::FieldMap::Side::Editor);
    qm::ui::prepareEditorDialog(this, kind.editorWidthTwips, kind.editorHeightTwips);

    m_name->setText(m_row.value(kStuName).toString());
    // A new record starts with today's date and empty texts; the row then supplies only the
    // student.
    if (m_mode == qm::ui::EditorMode::Add) {
        m_date->setDate(QDate::currentDate());
        return;
    }
    // An exception from this check leaves the constructor, so the dialog does not come up.
    qm::RecordStore(qm::session::Conn(), kind).requireRecord(m_row.value(kId));
    // The boxes show the row passed in, the same one onOk gives the store to compare with.
    m_fields->load(m_row);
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
    // The order must match the first four entries of the kind's grid columns, whose captions
    // become the labels: name, date, first text, second text.
    QWidget* boxes[] = {m_name, m_date, makeTextBox(m_kind.textBoxes[0], frame),
                        makeTextBox(m_kind.textBoxes[1], frame)};
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString::fromUtf8(m_kind.grid[std::size_t(row)].caption), frame);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setBuddy(boxes[row]);
        // Only multi-line boxes share the spare height; their label stays at the top instead of
        // centring beside them.
        const bool tall = qobject_cast<QPlainTextEdit*>(boxes[row]) != nullptr;
        grid->addWidget(label, row, 0, tall ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(boxes[row], row, 1);
        grid->setRowStretch(row, tall ? 1 : 0);
    }
    // Keeps the date box from filling the stretched column: a hint of 120 pixels allows at most
    // 180.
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

    // The disabled name box takes no focus, so the chain starts at the date.
    setTabOrder(m_date, boxes[2]);
    setTabOrder(boxes[2], boxes[3]);
    setTabOrder(boxes[3], m_ok);
    setTabOrder(m_ok, cancel);
    connect(m_ok, &QPushButton::clicked, this, &FrmRecordUpdate::onOk);
    connect(cancel, &QPushButton::clicked, this, &FrmRecordUpdate::reject);
}

void FrmRecordUpdate::onOk()
{
    bool changedMeanwhile = false;
    // The result is also true when the store reports a conflict, because the lambda still ran to
    // its end; changedMeanwhile tells the two cases apart.
    bool stored = qm::ui::guard(this, [&] {
        qm::RecordStore store(qm::session::Conn(), m_kind);
        if (m_mode == qm::ui::EditorMode::Add) {
            m_result = store.add(m_row.value(kStuId).toString(), m_fields->values());
            return;
        }
        // The third argument is the row as first shown. When the store answers Changed, m_result
        // is left alone until the user has decided.
        auto outcome = store.change(m_row.value(kId), m_fields->values(), m_row);
        if (std::holds_alternative<qm::Changed>(outcome))
            changedMeanwhile = true;
        else
            m_result = std::get<QVariantMap>(std::move(outcome));
    });
    if (stored && changedMeanwhile) {
        // Another user's change is written over only when the user says so.
        if (!qm::ui::writeOverOtherChange(this))
            return;
        // Without the expected row there is no comparison this time, and the call gives the stored
        // row directly.
        stored = qm::ui::guard(this, [&] {
            m_result = qm::RecordStore(qm::session::Conn(), m_kind).change(m_row.value(kId), m_fields->values());
        });
    }
    // After a failure the dialog stays open with the input still in its boxes.
    if (stored)
        accept();
}
