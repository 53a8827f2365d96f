#pragma once

#include "domain/ClassTree.h"
#include "domain/StudentEntry.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace qm::ui {
class KeyedList;
class KeyedTree;
} // namespace qm::ui

namespace qm::ui {

// The left side of every window that works on students: the class tree
// (TreeView1) above the students of the chosen node (ListView1, columns 学号 and
// 姓名, in the database's text order of the number). A node or entry chosen by
// mouse or keyboard refreshes the list and then tells the window, each step under
// the guard, so a failure shows the standard message once and leaves the pane as
// it was. The record windows add the entry "<全部>" (key "b0") in front of the
// students, for all the node's students at once, when the node has any.
class ClassStudentPane final : public QWidget
{
    Q_OBJECT

public:
    explicit ClassStudentPane(QWidget* parent = nullptr);

    // As tall as the tree and the list need at the least: the window's other
    // contents and its own size decide how much more they get.
    QSize sizeHint() const override;

    qm::ui::KeyedTree& tree() const { return *m_tree; }
    qm::ui::KeyedList& list() const { return *m_list; }

    void setAllEntry(bool on) { m_allEntry = on; }
    // What the window does after a node was chosen and its students listed, and
    // after a student (or "<全部>") was chosen. They run under the guard.
    void setOnClassChosen(std::function<void()> step) { m_classChosen = std::move(step); }
    void setOnStudentChosen(std::function<void()> step) { m_studentChosen = std::move(step); }

    // Where the pane reads the students of a node (the students' store, in the
    // window that opens the pane).
    using StudentSource = std::function<QList<qm::StudentEntry>(const QString& classId)>;

    // Fills the tree from `classes` (the classes' store), lists the root's students
    // from `students` and runs the class step. Raises qm::Error: the window is not
    // opened then.
    void open(const QList<qm::ClassRow>& classes, StudentSource students);
    // Lists the students of the selected node again. Raises qm::Error.
    void listStudents();
    // Reads the tree from `classes` and the list again (F5) and runs the window's
    // steps as choose() does: the node and the student that were chosen stay chosen
    // where they still exist ("<全部>" stays "<全部>"); a node that is gone gives
    // the root, a student who is gone the node's step alone. Raises qm::Error.
    void reload(const QList<qm::ClassRow>& classes);

    // The class identifier of the selected node ("0" for the root).
    QString selectedClassId() const;
    // A class: a node other than the root without nodes below it.
    bool isClassSelected() const;
    // Whether the list holds students ("<全部>" alone is none).
    bool hasStudents() const;
    // Whether the current entry is "<全部>".
    bool allChosen() const;
    // The current student: raise qm::Error(NoCurrentRow) when the list holds none
    // or "<全部>" is current.
    QString selectedStudentId() const;
    QString selectedStudentNo() const;
    QString selectedStudentName() const;
    // "0" when no student is current (the identifier that matches no row).
    QString shownStudentId() const;
    // The check before acting on the chosen student: a notice (`whenEmpty` for a list
    // without students, `whenNotChosen` when no entry is highlighted) and false.
    bool requireChosenStudent(const QString& whenEmpty, const QString& whenNotChosen) const;

    // Changes the current entry's number and name.
    void setSelectedStudent(const QString& no, const QString& name);
    // Appends a student's entry and highlights it.
    void addStudent(const QString& id, const QString& no, const QString& name);
    // Shows a student an editor stored: an added one as addStudent does, a changed
    // one in the current entry's place as setSelectedStudent does.
    void showStored(const qm::StoredStudent& student);
    // Chooses a class node and then a student in its list, the same steps (and the
    // same window steps) as a click on each; false when the node or the student is
    // not there (a class added since the tree was read, a student deleted or moved
    // meanwhile). Raises qm::Error.
    bool choose(const QString& classId, const QString& studentId);
    // Removes the current entry and highlights the one now in its place; false
    // when no student is left.
    bool removeSelectedStudent();

private:
    void classChosen();
    void studentChosen();

    qm::ui::KeyedTree* m_tree;
    qm::ui::KeyedList* m_list;
    bool m_allEntry = false;
    std::function<void()> m_classChosen;
    std::function<void()> m_studentChosen;
    StudentSource m_students;
};

} // namespace qm::ui
