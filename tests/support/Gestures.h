#pragma once

// What a user does with the mouse on the shared controls, for window tests.

#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QWidget;

namespace qmtest {

// Clicks the node with `key` (its parents are expanded first so it shows).
void clickNode(qm::ui::KeyedTree& tree, const QString& key);
// Clicks the entry at `index`, holding `modifiers`.
void clickEntry(qm::ui::KeyedList& list, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The text of a line or multi-line box found by object name below `root`, and
// replacing it (a missing box fails the test).
QString boxText(QWidget* root, const char* box);
// A model's rows as shown (display texts), cells joined by "|".
QStringList modelRows(const QAbstractItemModel& model);
// A list's entries as "text/second column".
QStringList listEntries(const qm::ui::KeyedList& list);
void setBox(QWidget* root, const char* box, const QString& text);

} // namespace qmtest
