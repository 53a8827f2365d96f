#pragma once

// The student window on a small college: 计算机系 with the classes 软件1班 (the
// students "10", "9" and "A01") and 软件2班 (one student "B01" with a record in
// every student table), a department 空系 without classes, and one student filed
// under 计算机系 itself.

#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/RecordGrid.h"
#include "students/FrmStudent.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace qmtest {

class StudentFixture : public CollegeSessionTest
{
protected:
    void TearDown() override;

    // Opens the window (shown, offscreen).
    FrmStudent& open();
    FrmStudent& window() { return *m_window; }
    void close() { m_window.reset(); }

    qm::ui::KeyedTree* tree() { return child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"); }
    qm::ui::KeyedList* list() { return child<qm::ui::KeyedList>(m_window.get(), "ListView1"); }
    qm::ui::RecordGrid* grid() { return child<qm::ui::RecordGrid>(m_window.get(), "DataGrid1"); }
    QString label(const char* name) { return child<QLabel>(m_window.get(), name)->text(); }
    void press(const char* button);

    // Mouse clicks on a tree node (by key) and on a list entry (by position).
    void clickNode(const QString& key) { qmtest::clickNode(*tree(), key); }
    void clickEntry(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        qmtest::clickEntry(*list(), index, modifiers);
    }
    // "text/column 1" of every list entry.
    QStringList entries() { return listEntries(*list()); }
    // The family grid's rows as shown, the cells of each row joined by "|".
    QStringList familyRows() { return modelRows(*grid()->model()); }

    void addStudent(const QString& id, const QString& classId, const QString& no, const QString& name);
    qint64 count(const QString& table, const QString& stuId);

    std::unique_ptr<FrmStudent> m_window;
};

} // namespace qmtest
