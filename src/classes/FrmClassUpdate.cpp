#include "FrmClassUpdate.h"

#include "ui_FrmClassUpdate.h"

#include "Connection.h"
#include "Const.h"
#include "EditorDialog.h"
#include "LoadClassTree.h"
#include "MessageBox.h"
#include "RecordId.h"
#include "Recordset.h"
#include "Transaction.h"

#include <limits>

namespace {

const QString kClasses = QStringLiteral("Classes");
const QString kClassId = QStringLiteral("ClassID");
const QString kClassName = QStringLiteral("ClassName");
const QString kUpperId = QStringLiteral("UpperID");

} // namespace

FrmClassUpdate::FrmClassUpdate(Const::EditorMode mode, const qm::ui::TreeNode& node, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmClassUpdate>()), m_node(node), m_mode(mode)
{
    m_ui->setupUi(this);
    m_ui->txtClass->setMaxLength(std::numeric_limits<int>::max());
    if (m_mode == Const::EditorMode::Change) {
        Const::requireRow(kClasses, kClassId, Const::classIdOf(m_node.key()));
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
    const QString classId = Const::classIdOf(m_node.key());
    // Names are unique among siblings without regard to letter case; the entry's own
    // name in another case is no clash.
    if (Const::takenElsewhere(kClasses, kClassName, name, kClassId, classId, kUpperId,
                              Const::classIdOf(m_node.parent().key())))
        return false;
    qm::Recordset rs;
    Const::openRowOrFail(rs, kClasses, kClassId, classId, qm::LockMode::Optimistic);
    rs.setValue(kClassName, name);
    rs.update();
    m_node.setText(name);
    return true;
}

bool FrmClassUpdate::add(const QString& name)
{
    const QString upperId = Const::classIdOf(m_node.key());
    if (Const::takenElsewhere(kClasses, kClassName, name, kClassId, QVariant(), kUpperId, upperId))
        return false;
    const QString classId = qm::NewRecordID();
    qm::Transaction transaction(Const::Conn());
    // The root is no row; any other parent must still exist and stays until this is stored.
    if (m_node.key() != QLatin1String(Const::kClassRootKey))
        Const::lockParentOrFail(kClasses, kClassId, upperId);
    Const::Conn().execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"),
                          {classId, name, upperId});
    transaction.commit();

    m_node.addChild(Const::classKeyOf(classId), name, QStringLiteral("imgDeselectedFile"),
                    QStringLiteral("imgSelectedFile"));
    m_node.setExpanded(true);
    // The parent becomes a department; the root keeps its own picture.
    if (m_node.key() != QLatin1String(Const::kClassRootKey))
        m_node.setImages(QStringLiteral("imgClosedFolder"), QString(), QStringLiteral("imgOpenedFolder"));
    return true;
}

void FrmClassUpdate::onOk()
{
    const QString name = m_ui->txtClass->text(); // stored as typed, blanks kept
    if (!Const::requireText(m_ui->txtClass, name, QStringLiteral("请输入院系或班级")))
        return;
    const std::optional<bool> stored =
        Const::guarded(this, [&] { return m_mode == Const::EditorMode::Change ? rename(name) : add(name); });
    if (!stored)
        return; // the standard message was shown; the dialog keeps its text
    if (!*stored) {
        qm::ui::notice(this, name + QStringLiteral(" 已经存在"));
        m_ui->txtClass->setFocus();
        return;
    }
    accept();
}
