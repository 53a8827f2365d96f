/*
 * Drives the tree and list controls with simulated mouse clicks, and reads or fills text boxes
 * found by object name. The click helpers first bring the target into view, then click the centre
 * of its rectangle. The row dumps turn models and lists into plain strings that a test can compare
 * whole.
 */
#include "support/Gestures.h"

#include <QAbstractItemModel>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace qmtest {

void clickNode(qm::ui::KeyedTree& tree, const QString& key)
{
    // Climbs from the direct parent until parentKey returns an empty key; a node under a collapsed
    // parent has no visible rectangle to click.
    for (QString up = tree.parentKey(key); !up.isEmpty(); up = tree.parentKey(up))
        tree.setNodeExpanded(up, true);
    const QModelIndex index = tree.nodeIndex(key);
    ASSERT_TRUE(index.isValid()) << "no node " << key.toStdString();
    // Scroll before asking for the rectangle: visualRect is in viewport coordinates and changes
    // with scrolling.
    tree.scrollTo(index);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualRect(index).center());
}

void clickEntry(qm::ui::KeyedList& list, int index, Qt::KeyboardModifiers modifiers)
{
    QTreeWidgetItem* item = list.topLevelItem(index);
    ASSERT_NE(item, nullptr) << "no entry " << index;
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, list.visualItemRect(item).center());
}

QString boxText(QWidget* root, const char* box)
{
    const QString name = QString::fromLatin1(box);
    if (auto* memo = root->findChild<QPlainTextEdit*>(name))
        return memo->toPlainText();
    auto* line = root->findChild<QLineEdit*>(name);
    // ASSERT_NE returns without a value and so cannot be used in a function returning QString; the
    // check is EXPECT_NE and a missing box reads as empty.
    EXPECT_NE(line, nullptr) << "no box " << box;
    return line ? line->text() : QString();
}

void setBox(QWidget* root, const char* box, const QString& text)
{
    const QString name = QString::fromLatin1(box);
    if (auto* memo = root->findChild<QPlainTextEdit*>(name)) {
        memo->setPlainText(text);
        return;
    }
    auto* line = root->findChild<QLineEdit*>(name);
    ASSERT_NE(line, nullptr) << "no box " << box;
    line->setText(text);
}

QStringList modelRows(const QAbstractItemModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList listEntries(const qm::ui::KeyedList& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.text(i) + QLatin1Char('/') + list.subItem(i, 1);
    return out;
}

} // namespace qmtest
