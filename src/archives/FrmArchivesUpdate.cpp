#include "archives/FrmArchivesUpdate.h"

#include "controls/DatePick.h"
#include "controls/EditorDialog.h"
#include "controls/MessageBox.h"
#include "domain/ArchiveFields.h"
#include "domain/Session.h"
#include "session/FieldMap.h"
#include "session/Guard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    else
        m_fields->load(qm::ArchiveStore(qm::session::Conn()).values(m_arcId));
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

void FrmArchivesUpdate::onOk()
{
    auto* arcNo = findChild<QLineEdit*>(QStringLiteral("txtArcNo"));
    auto* arcName = findChild<QLineEdit*>(QStringLiteral("txtArcName"));
    if (!qm::ui::requireText(arcNo, arcNo->text(), QStringLiteral("请输入档案编号")) ||
        !qm::ui::requireText(arcName, arcName->text(), QStringLiteral("请输入档案名称")))
        return;
    const QVariantMap values = m_fields->values();
    const auto outcome = qm::ui::guarded(this, [&] {
        qm::ArchiveStore store(qm::session::Conn());
        return m_mode == qm::ui::EditorMode::Add ? store.add(m_classId, values) : store.change(m_arcId, values);
    });
    if (!outcome)
        return; // the standard message was shown; the dialog keeps its values
    if (const auto* taken = std::get_if<qm::Taken>(&*outcome)) {
        qm::ui::notice(this, QStringLiteral("档案编号 ") + taken->value + QStringLiteral(" 已经存在"));
        arcNo->setFocus();
        return;
    }
    m_stored = std::get<qm::ArchiveEntry>(*outcome);
    accept();
}
