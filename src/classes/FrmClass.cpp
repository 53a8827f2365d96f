#include "classes/FrmClass.h"

#include "ui_FrmClass.h"

#include "controls/ChildWindow.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "session/Editing.h"
#include "classes/FrmClassUpdate.h"
#include "session/LoadClassTree.h"
#include "controls/MessageBox.h"
#include "data/Recordset.h"
#include "data/Transaction.h"

FrmClass::FrmClass(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::FrmClass>())
{
    m_ui->setupUi(this);
    qm::ui::openClassTree(*m_ui->TreeView1);
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmClass::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmClass::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmClass::onDel);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    qm::ui::setUpChildWindow(this, 6810, 5070, m_ui->cmdAdd, m_ui->cmdClose);
}

FrmClass::~FrmClass() = default;

void FrmClass::openEditor(qm::ui::EditorMode mode)
{
    qm::ui::runEditor<FrmClassUpdate>(this, mode, m_ui->TreeView1->selectedNode());
}

void FrmClass::onAdd()
{
    // Any node may take a new entry, the root and a class included.
    openEditor(qm::ui::EditorMode::Add);
}

void FrmClass::onEdit()
{
    if (m_ui->TreeView1->selectedKey() == QLatin1String(qm::kClassRootKey)) {
        qm::ui::notice(this, QStringLiteral("此项不能修改"));
        return;
    }
    openEditor(qm::ui::EditorMode::Change);
}

FrmClass::Blocker FrmClass::blocker(const QString& classId)
{
    qm::Connection& conn = qm::session::Conn();
    if (qm::sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM Classes WHERE UpperID = ?"), {classId}) > 0)
        return Blocker::Entries;
    if (qm::sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM students WHERE ClassID = ?"), {classId}) > 0)
        return Blocker::Students;
    return Blocker::None;
}

bool FrmClass::noticeBlocker(Blocker blocker)
{
    switch (blocker) {
    case Blocker::Entries:
        qm::ui::notice(this, QStringLiteral("当前项中还含有下一级数据，不能删除"));
        return false;
    case Blocker::Students:
        qm::ui::notice(this, QStringLiteral("当前班级已在学生表中使用，不能删除"));
        return false;
    case Blocker::None:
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
    const std::optional<Blocker> before = qm::ui::guarded(this, [&] { return blocker(classId); });
    if (!before || !noticeBlocker(*before))
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前项吗？")))
        return;
    // Checked again with the class locked: an entry or a student added by another user
    // while the question was open is never deleted with it, and one being added now
    // waits and then finds the class gone.
    const std::optional<Blocker> atDelete = qm::ui::guarded(this, [&] {
        qm::Connection& conn = qm::session::Conn();
        qm::Transaction transaction(conn);
        conn.lockRow(QStringLiteral("Classes"), QStringLiteral("ClassID"), classId, qm::Connection::RowLock::Update);
        const Blocker found = blocker(classId);
        if (found == Blocker::None) {
            conn.execute(QStringLiteral("DELETE FROM Classes WHERE ClassID = ?"), {classId});
            transaction.commit();
        }
        return found;
    });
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
