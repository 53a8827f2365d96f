#include "classes/FrmClassUpdate.h"

#include "ui_FrmClassUpdate.h"

#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "controls/EditorDialog.h"
#include "session/LoadClassTree.h"
#include "controls/MessageBox.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/Transaction.h"
#include "data/RowChecks.h"

#include <limits>

namespace {

const QString kClasses = QStringLiteral("Classes");
const QString kClassId = QStringLiteral("ClassID");
const QString kClassName = QStringLiteral("ClassName");
const QString kUpperId = QStringLiteral("UpperID");

} // namespace

FrmClassUpdate::FrmClassUpdate(qm::ui::EditorMode mode, const qm::ui::TreeNode& node, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmClassUpdate>()), m_node(node), m_mode(mode)
{
    m_ui->setupUi(this);
    m_ui->txtClass->setMaxLength(std::numeric_limits<int>::max());
    if (m_mode == qm::ui::EditorMode::Change) {
        qm::requireRow(qm::session::Conn(), kClasses, kClassId, qm::classIdOf(m_node.key()));
        m_ui->lblUpperClass->setText(m_node.parent().text());
        m_ui->txtClass->setText(m_node.text());
    } else {
        m_ui->lblUpperClass->setText(m_node.text());
    }
    qm::ui::prepareEditorDialog(this, 4695, 2970);
    connect(m_ui->cmdOk, &QPushButton::clicked, this, &FrmClassUpdate::onOk);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &FrmClassUpdate::reject);
}

FrmClassUpdate::~FrmClassUpdate() = default;

bool FrmClassUpdate::rename(const QString& name)
{
    const QString classId = qm::classIdOf(m_node.key());
    // Names are unique among siblings without regard to letter case; the entry's own
    // name in another case is no clash.
    if (qm::takenElsewhere(qm::session::Conn(), kClasses, kClassName, name, kClassId, classId, kUpperId,
                              qm::classIdOf(m_node.parent().key())))
        return false;
    qm::Recordset rs;
    qm::openRowOrFail(qm::session::Conn(), rs, kClasses, kClassId, classId, qm::LockMode::Optimistic);
    rs.setValue(kClassName, name);
    rs.update();
    m_node.setText(name);
    return true;
}

bool FrmClassUpdate::add(const QString& name)
{
    const QString upperId = qm::classIdOf(m_node.key());
    if (qm::takenElsewhere(qm::session::Conn(), kClasses, kClassName, name, kClassId, QVariant(), kUpperId, upperId))
        return false;
    const QString classId = qm::NewRecordID();
    qm::Transaction transaction(qm::session::Conn());
    // The root is no row; any other parent must still exist and stays until this is stored.
    if (m_node.key() != QLatin1String(qm::kClassRootKey))
        qm::lockParentOrFail(qm::session::Conn(), kClasses, kClassId, upperId);
    qm::session::Conn().execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"),
                          {classId, name, upperId});
    transaction.commit();

    m_node.addChild(qm::classKeyOf(classId), name, QStringLiteral("imgDeselectedFile"),
                    QStringLiteral("imgSelectedFile"));
    m_node.setExpanded(true);
    // The parent becomes a department; the root keeps its own picture.
    if (m_node.key() != QLatin1String(qm::kClassRootKey))
        m_node.setImages(QStringLiteral("imgClosedFolder"), QString(), QStringLiteral("imgOpenedFolder"));
    return true;
}

void FrmClassUpdate::onOk()
{
    const QString name = m_ui->txtClass->text(); // stored as typed, blanks kept
    if (!qm::ui::requireText(m_ui->txtClass, name, QStringLiteral("请输入院系或班级")))
        return;
    const std::optional<bool> stored =
        qm::ui::guarded(this, [&] { return m_mode == qm::ui::EditorMode::Change ? rename(name) : add(name); });
    if (!stored)
        return; // the standard message was shown; the dialog keeps its text
    if (!*stored) {
        qm::ui::notice(this, name + QStringLiteral(" 已经存在"));
        m_ui->txtClass->setFocus();
        return;
    }
    accept();
}
