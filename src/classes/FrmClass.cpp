#include "FrmClass.h"

#include "ui_FrmClass.h"

#include "ChildWindow.h"
#include "Connection.h"
#include "Const.h"
#include "FrmClassUpdate.h"
#include "LoadClassTree.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "Twips.h"

#include <QKeyEvent>
#include <QStyle>

FrmClass::FrmClass(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::FrmClass>())
{
    m_ui->setupUi(this);
    Const::openClassTree(*m_ui->TreeView1);
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmClass::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmClass::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmClass::onDel);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
}

FrmClass::~FrmClass() = default;

QSize FrmClass::sizeHint() const
{
    // The classic outer size, less the border and title bar of the child window around it.
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QSize(qm::ui::twips(6810) - 2 * frame, qm::ui::twips(5070) - title - frame).expandedTo(QWidget::sizeHint());
}

qm::ui::TreeNode FrmClass::selectedNode()
{
    return m_ui->TreeView1->selectedNode();
}

void FrmClass::keyPressEvent(QKeyEvent* event)
{
    // 添加 is the default button (Enter, unless another button has the focus) and
    // 关闭 the cancel button (Esc).
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()))
            focused->click();
        else
            m_ui->cmdAdd->click();
        return;
    case Qt::Key_Escape:
        m_ui->cmdClose->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FrmClass::openEditor(int editMode)
{
    Const::EditMode = editMode;
    FrmClassUpdate editor(*this, this);
    editor.exec();
}

void FrmClass::onAdd()
{
    // Any node may take a new entry, the root and a class included.
    openEditor(0);
}

void FrmClass::onEdit()
{
    if (m_ui->TreeView1->selectedKey() == QLatin1String(Const::kClassRootKey)) {
        qm::ui::notice(this, QStringLiteral("此项不能修改"));
        return;
    }
    openEditor(1);
}

void FrmClass::onDel()
{
    qm::ui::KeyedTree& tree = *m_ui->TreeView1;
    const QString key = tree.selectedKey();
    const QString root = QString::fromLatin1(Const::kClassRootKey);
    if (key == root) {
        qm::ui::notice(this, QStringLiteral("此项不能删除"));
        return;
    }
    if (tree.childCount(key) > 0) {
        qm::ui::notice(this, QStringLiteral("当前项中还含有下一级数据，不能删除"));
        return;
    }
    const QString classId = Const::classIdOf(key);
    qint64 children = 0;
    qint64 students = 0;
    if (!Const::guard(this, [&] {
            // Another user may have added an entry below this one since the tree was loaded;
            // deleting it then would leave that entry unreachable.
            children = qm::sCount(
                Const::Conn(), QStringLiteral("SELECT COUNT(*) AS s_count FROM Classes WHERE UpperID = ?"), {classId});
            students = qm::sCount(
                Const::Conn(), QStringLiteral("SELECT COUNT(*) AS s_count FROM students WHERE ClassID = ?"), {classId});
        }))
        return;
    if (children > 0) {
        qm::ui::notice(this, QStringLiteral("当前项中还含有下一级数据，不能删除"));
        return;
    }
    if (students > 0) {
        qm::ui::notice(this, QStringLiteral("当前班级已在学生表中使用，不能删除"));
        return;
    }
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前项吗？")))
        return;
    if (!Const::guard(
            this, [&] { Const::Conn().execute(QStringLiteral("DELETE FROM Classes WHERE ClassID = ?"), {classId}); }))
        return;

    // The selection moves to the next sibling or, at the end of the list, to the parent.
    QString next = tree.nextSiblingKey(key);
    if (next.isEmpty())
        next = tree.parentKey(key);
    tree.removeNode(key);
    tree.selectNode(next);
    // A department whose last class went is drawn as a class again.
    if (next != root && tree.childCount(next) == 0)
        tree.setImages(next, QStringLiteral("imgDeselectedFile"), QStringLiteral("imgSelectedFile"), QString());
}
