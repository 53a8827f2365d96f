#include "FrmClassUpdate.h"

#include "ui_FrmClassUpdate.h"

#include "ClassTreeBrowser.h"
#include "Connection.h"
#include "Const.h"
#include "EditorDialog.h"
#include "LoadClassTree.h"
#include "MessageBox.h"
#include "RecordId.h"
#include "Recordset.h"

#include <limits>

FrmClassUpdate::FrmClassUpdate(ClassTreeBrowser& browser, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::FrmClassUpdate>()), m_node(browser.selectedNode()),
      m_editMode(Const::EditMode)
{
    m_ui->setupUi(this);
    m_ui->txtClass->setMaxLength(std::numeric_limits<int>::max());
    if (m_editMode == 1) {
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

bool FrmClassUpdate::nameTaken(const QString& name, const QString& upperId)
{
    // Compared as the database compares names: without regard to letter case.
    return qm::sCount(Const::Conn(),
                      QStringLiteral("SELECT COUNT(*) AS s_count FROM Classes WHERE ClassName = ? AND UpperID = ?"),
                      {name, upperId}) > 0;
}

void FrmClassUpdate::rename(const QString& name, bool& taken)
{
    // A change of letter case only is written without looking for a sibling of that name.
    if (name.toUpper() != m_node.text().toUpper() && nameTaken(name, Const::classIdOf(m_node.parent().key()))) {
        taken = true;
        return;
    }
    qm::Recordset rs;
    rs.open(Const::Conn(), QStringLiteral("SELECT * FROM Classes WHERE ClassID = ?"), {Const::classIdOf(m_node.key())},
            qm::LockMode::Optimistic);
    // A row another user deleted meanwhile is not written.
    if (rs.recordCount() > 0) {
        rs.setValue(QStringLiteral("ClassName"), name);
        rs.update();
    }
    m_node.setText(name);
}

void FrmClassUpdate::add(const QString& name, bool& taken)
{
    const QString upperId = Const::classIdOf(m_node.key());
    if (nameTaken(name, upperId)) {
        taken = true;
        return;
    }
    const QString classId = qm::NewRecordID();
    qm::Recordset rs;
    rs.open(Const::Conn(), QStringLiteral("SELECT * FROM Classes WHERE 1=0"), {}, qm::LockMode::Optimistic);
    rs.addNew();
    rs.setValue(QStringLiteral("ClassID"), classId);
    rs.setValue(QStringLiteral("ClassName"), name);
    rs.setValue(QStringLiteral("UpperID"), upperId);
    rs.update();

    m_node.addChild(Const::classKeyOf(classId), name, QStringLiteral("imgDeselectedFile"),
                    QStringLiteral("imgSelectedFile"));
    m_node.setExpanded(true);
    // The parent becomes a department; the root keeps its own picture.
    if (m_node.key() != QLatin1String(Const::kClassRootKey))
        m_node.setImages(QStringLiteral("imgClosedFolder"), QString(), QStringLiteral("imgOpenedFolder"));
}

void FrmClassUpdate::onOk()
{
    const QString name = m_ui->txtClass->text(); // stored as typed, blanks kept
    if (name.trimmed().isEmpty()) {
        qm::ui::notice(this, QStringLiteral("请输入院系或班级"));
        m_ui->txtClass->setFocus();
        return;
    }
    bool taken = false;
    if (!Const::guard(this, [&] { m_editMode == 1 ? rename(name, taken) : add(name, taken); }))
        return; // the standard message was shown; the dialog keeps its text
    if (taken) {
        qm::ui::notice(this, name + QStringLiteral(" 已经存在"));
        m_ui->txtClass->setFocus();
        return;
    }
    accept();
}
