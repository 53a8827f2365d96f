#pragma once

#include "domain/ClassTree.h"
#include "domain/Keys.h"

#include <QList>
#include <QString>

namespace qm::ui {
class KeyedTree;
}

namespace qm::ui {

// Adds below the node parentKey every department and class of the hierarchy
// under it, from `rows` (the whole Classes table as the classes' store reads it:
// in the pinyin order of the names, which siblings keep), depth first, each entry with children as a folder
// ("imgClosedFolder", expanded "imgOpenedFolder"), every other as a file
// ("imgDeselectedFile", selected "imgSelectedFile"), all collapsed. Entries whose
// parent chain does not lead to parentKey are not shown; a cycle in the data
// ends the walk.
void LoadClassTree(qm::ui::KeyedTree& tree, const QString& parentKey, const QList<qm::ClassRow>& rows);

// What every window with a class tree does when it opens: attaches its own copy
// of the five tree pictures, adds the root "a0" (Fernhollow, "imgGlobalFolder"),
// selects and expands it, then fills the tree from `rows` with LoadClassTree.
void openClassTree(qm::ui::KeyedTree& tree, const QList<qm::ClassRow>& rows);

// Fills an open class tree again from `rows` (F5): the nodes that were expanded
// stay expanded and the selected node stays selected where they still exist (the
// root otherwise). Returns whether the selected node is still there. No
// nodeChosen: the caller runs its own step.
bool reloadClassTree(qm::ui::KeyedTree& tree, const QList<qm::ClassRow>& rows);

} // namespace qm::ui
