#pragma once

// What a user does with the mouse on the shared controls, for window tests.

#include "KeyedList.h"
#include "KeyedTree.h"

#include <QString>

namespace qmtest {

// Clicks the node with `key` (its parents are expanded first so it shows).
void clickNode(qm::ui::KeyedTree& tree, const QString& key);
// Clicks the entry at `index`, holding `modifiers`.
void clickEntry(qm::ui::KeyedList& list, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace qmtest
