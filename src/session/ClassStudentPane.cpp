/*
 * Keeps a class tree and the list of the chosen node's students in step, and tells the window
 * about each choice. A chosen node goes through classChosen(), which fills the list and then runs
 * the window's class step; a chosen entry runs the student step. Clicks pass through the guard,
 * while open(), reload() and choose() let errors reach their caller. open() has to come first,
 * because it supplies the source the list is read from.
 */
#include "session/ClassStudentPane.h"
#include "session/Guard.h"

#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/MessageBox.h"
#include "data/Error.h"
#include "domain/Keys.h"
#include "session/LoadClassTree.h"

#include <QVBoxLayout>

namespace qm::ui {

namespace {

// List keys are otherwise made by entryKeyOf(); allChosen() and hasStudents() tell the "<全部>"
// entry from a student by this key alone.
const QString kAllKey = QStringLiteral("b0");

} // namespace

ClassStudentPane::ClassStudentPane(QWidget* parent)
    : QWidget(parent), m_tree(new qm::ui::KeyedTree(this)), m_list(new qm::ui::KeyedList(this))
{
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setAccessibleName(QStringLiteral("班级树"));
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setAccessibleName(QStringLiteral("学生列表"));
    m_list->setColumns({{QStringLiteral("学号")}, {QStringLiteral("姓名")}});
    m_list->setPinnedKey(kAllKey);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    layout->addWidget(m_list);
    setFocusProxy(m_tree);
    connect(m_tree, &qm::ui::KeyedTree::nodeChosen, this, [this] { guard(window(), [this] { classChosen(); }); });
    connect(m_list, &qm::ui::KeyedList::entryChosen, this, [this] {
        guard(window(), [this] {
            if (m_studentChosen)
                m_studentChosen();
        });
    });
}

QSize ClassStudentPane::sizeHint() const
{
    return {QWidget::sizeHint().width(), minimumSizeHint().height()};
}

void ClassStudentPane::open(const QList<qm::ClassRow>& classes, StudentSource students)
{
    // Stored before classChosen() runs, which already reads the root's students through it.
    m_students = std::move(students);
    openClassTree(*m_tree, classes);
    classChosen();
}

void ClassStudentPane::classChosen()
{
    // The list is filled first, so the window's step can ask for the current student; if the
    // reading raises, the step does not run.
    listStudents();
    if (m_classChosen)
        m_classChosen();
}

void ClassStudentPane::listStudents()
{
    // Read before the list is cleared, so a failing source leaves the old entries on show.
    const QList<qm::StudentEntry> students = m_students ? m_students(selectedClassId()) : QList<qm::StudentEntry>();
    QList<qm::ui::ListEntry> entries;
    entries.reserve(students.size() + 1);
    if (m_allEntry && !students.isEmpty())
        entries.append({kAllKey, QStringLiteral("<全部>"), {}});
    for (const qm::StudentEntry& s : students)
        entries.append({entryKeyOf(s.id), s.number, {s.name}});
    m_list->clearEntries();
    m_list->addEntries(entries);
}

void ClassStudentPane::reload(const QList<qm::ClassRow>& classes)
{
    // Both choices are noted before anything is refilled, since choose() below rebuilds the list
    // and with it the current entry.
    const QString entry = m_list->count() > 0 ? m_list->key(m_list->currentIndex()) : QString();
    const QString classId = reloadClassTree(*m_tree, classes) ? selectedClassId() : QStringLiteral("0");
    // The root is always there: choose() runs the node's step at least.
    choose(classId, entry.isEmpty() ? QString() : entryIdOf(entry));
}

QString ClassStudentPane::selectedClassId() const
{
    return classIdOf(m_tree->selectedKey());
}

bool ClassStudentPane::isClassSelected() const
{
    const QString key = m_tree->selectedKey();
    // The root is excluded by its key, because in an empty hierarchy it has no children either and
    // would pass for a class.
    return !key.isEmpty() && key != QLatin1String(kClassRootKey) && m_tree->childCount(key) == 0;
}

bool ClassStudentPane::hasStudents() const
{
    const int n = m_list->count();
    // Two entries include at least one student, since "<全部>" occurs once at most. A single entry
    // needs the key check: "<全部>" can be left alone after the last student is removed.
    return n > 1 || (n == 1 && m_list->key(0) != kAllKey);
}

bool ClassStudentPane::allChosen() const
{
    return m_list->count() > 0 && m_list->key(m_list->currentIndex()) == kAllKey;
}

QString ClassStudentPane::selectedStudentId() const
{
    if (!hasStudents() || allChosen())
        throw qm::Error(qm::ErrorCode::NoCurrentRow, QStringLiteral("no student is current in the list"));
    return entryIdOf(m_list->key(m_list->currentIndex()));
}

QString ClassStudentPane::selectedStudentNo() const
{
    return m_list->text(m_list->currentIndex());
}

QString ClassStudentPane::selectedStudentName() const
{
    return m_list->subItem(m_list->currentIndex(), 1);
}

QString ClassStudentPane::shownStudentId() const
{
    return hasStudents() && !allChosen() ? entryIdOf(m_list->key(m_list->currentIndex())) : QStringLiteral("0");
}

bool ClassStudentPane::requireChosenStudent(const QString& whenEmpty, const QString& whenNotChosen) const
{
    return qm::ui::requireChosenEntry(window(), *m_list, whenEmpty, whenNotChosen);
}

void ClassStudentPane::setSelectedStudent(const QString& no, const QString& name)
{
    // Taken once so that number and name land in the same row; sub-item 1 is the name column set
    // up in the constructor.
    const int at = m_list->currentIndex();
    m_list->setText(at, no);
    m_list->setSubItem(at, 1, name);
}

void ClassStudentPane::addStudent(const QString& id, const QString& no, const QString& name)
{
    const int at = m_list->addEntry(entryKeyOf(id), no, {name});
    m_list->setHighlighted(at, true);
    m_list->scrollToItem(m_list->topLevelItem(at));
}

void ClassStudentPane::showStored(const qm::StoredStudent& student)
{
    // An added student becomes a new entry at the end; a changed one overwrites the current entry,
    // so the selection must not have moved since the editor opened.
    if (student.added)
        addStudent(student.id, student.number, student.name);
    else
        setSelectedStudent(student.number, student.name);
}

// False does not mean that nothing happened. A missing node returns before any change, but with a
// missing student the node is already selected, its students are listed and the window's class
// step has run.
bool ClassStudentPane::choose(const QString& classId, const QString& studentId)
{
    const QString node = classKeyOf(classId);
    if (!m_tree->hasNode(node))
        return false;
    m_tree->selectNode(node);
    classChosen();
    // Looked up only now, because classChosen() has just replaced the entries and an earlier index
    // would be stale.
    const int at = m_list->indexOfKey(entryKeyOf(studentId));
    if (at < 0)
        return false;
    m_list->setHighlighted(at, true);
    m_list->scrollToItem(m_list->topLevelItem(at));
    if (m_studentChosen)
        m_studentChosen();
    return true;
}

bool ClassStudentPane::removeSelectedStudent()
{
    m_list->removeAt(m_list->currentIndex());
    // With "<全部>" and one student in the list, removing the student leaves one entry, which counts
    // as no students: the result is false and nothing is highlighted.
    if (!hasStudents())
        return false;
    m_list->setHighlighted(m_list->currentIndex(), true);
    return true;
}

} // namespace qm::ui
