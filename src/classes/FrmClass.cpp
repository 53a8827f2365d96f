#include "classes/FrmClass.h"

#include "ui_FrmClass.h"

#include "classes/ClassStore.h"
#include "classes/FrmClassUpdate.h"
#include "controls/ChildWindow.h"
#include "controls/MessageBox.h"
#include "domain/Session.h"
#include "session/Editing.h"
#include "session/Guard.h"
#include "session/LoadClassTree.h"

FrmClass::FrmClass(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::FrmClass>())
{
    m_ui->setupUi(this);
    qm::ui::openClassTree(*m_ui->TreeView1, qm::ClassStore(qm::session::Conn()).all());
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmClass::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmClass::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmClass::onDel);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    // F5: the tree read again, the selected node kept where it still exists.
    qm::ui::addRefreshKey(this, [this] {
        qm::ui::guard(this,
                      [this] { qm::ui::reloadClassTree(*m_ui->TreeView1, qm::ClassStore(qm::session::Conn()).all()); });
    });
    qm::ui::setUpChildWindow(this, 6810, 5070, m_ui->cmdAdd, m_ui->cmdClose);
}

FrmClass::~FrmClass() = default;

void FrmClass::onAdd()
{
    // Any node may take a new entry, the root and a class included.
    qm::ui::KeyedTree& tree = *m_ui->TreeView1;
    const QString parent = tree.selectedKey();
    const auto stored = qm::ui::runEditor<FrmClassUpdate>(this, qm::ui::EditorMode::Add, qm::classIdOf(parent),
                                                          tree.nodeText(parent), QString());
    if (!stored)
        return;
    // The new entry comes last among its siblings, as a class; its parent opens and
    // becomes a department (the root keeps its own picture).
    tree.addNode(parent, qm::classKeyOf(stored->id), stored->name, QStringLiteral("imgDeselectedFile"),
                 QStringLiteral("imgSelectedFile"));
    tree.setNodeExpanded(parent, true);
    if (parent != QLatin1String(qm::kClassRootKey))
        tree.setImages(parent, QStringLiteral("imgClosedFolder"), QString(), QStringLiteral("imgOpenedFolder"));
}

void FrmClass::onEdit()
{
    qm::ui::KeyedTree& tree = *m_ui->TreeView1;
    const QString key = tree.selectedKey();
    if (key == QLatin1String(qm::kClassRootKey)) {
        qm::ui::notice(this, QStringLiteral("此项不能修改"));
        return;
    }
    const auto stored = qm::ui::runEditor<FrmClassUpdate>(this, qm::ui::EditorMode::Change, qm::classIdOf(key),
                                                          tree.nodeText(tree.parentKey(key)), tree.nodeText(key));
    if (!stored)
        return;
    tree.setNodeText(key, stored->name);
    emit qm::session::events().studentsChanged(); // the class paths shown with students
}

bool FrmClass::noticeBlocker(qm::ClassStore::Blocker blocker)
{
    switch (blocker) {
    case qm::ClassStore::Blocker::Entries:
        qm::ui::notice(this, QStringLiteral("当前项中还含有下一级数据，不能删除"));
        return false;
    case qm::ClassStore::Blocker::Students:
        qm::ui::notice(this, QStringLiteral("当前班级已在学生表中使用，不能删除"));
        return false;
    case qm::ClassStore::Blocker::None:
        break;
    }
    return true;
}

void FrmClass::onDel()
{
    qm::ui::KeyedTree& tree = *m_ui->TreeView1;
    const QString key = tree.selectedKey();
    const QString root = QString::fromLatin1(qm::kClassRootKey);
    if (key == root) {
        qm::ui::notice(this, QStringLiteral("此项不能删除"));
        return;
    }
    if (tree.childCount(key) > 0) {
        qm::ui::notice(this, QStringLiteral("当前项中还含有下一级数据，不能删除"));
        return;
    }
    const QString classId = qm::classIdOf(key);
    const auto before = qm::ui::guarded(this, [&] { return qm::ClassStore(qm::session::Conn()).blocker(classId); });
    if (!before || !noticeBlocker(*before))
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前项吗？")))
        return;
    // Checked again as it is deleted: what another user filed under it while the
    // question was open keeps it.
    const auto atDelete = qm::ui::guarded(this, [&] { return qm::ClassStore(qm::session::Conn()).remove(classId); });
    if (!atDelete || !noticeBlocker(*atDelete))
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
