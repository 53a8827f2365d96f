#pragma once

#include "domain/Keys.h"

#include <QString>

namespace qm {
class Connection;
}
namespace qm::ui {
class KeyedTree;
}

namespace qm::ui {

// Adds below the node parentKey every department and class of the hierarchy
// under it, from Classes on `conn` (Conn() by default): siblings in the pinyin
// order of their names, depth first, each entry with children as a folder
// ("imgClosedFolder", expanded "imgOpenedFolder"), every other as a file
// ("imgDeselectedFile", selected "imgSelectedFile"), all collapsed. Entries whose
// parent chain does not lead to parentKey are not shown; a cycle in the data
// ends the walk. Reads the table with one statement (ClassStore::all). Raises
// qm::Error.
void LoadClassTree(qm::ui::KeyedTree& tree, const QString& parentKey);
void LoadClassTree(qm::ui::KeyedTree& tree, const QString& parentKey, qm::Connection& conn);

// What every window with a class tree does when it opens: attaches its own copy
// of the five tree pictures, adds the root "a0" (Fernhollow, "imgGlobalFolder"),
// selects and expands it, then fills the tree with LoadClassTree. Raises qm::Error.
void openClassTree(qm::ui::KeyedTree& tree);

} // namespace qm::ui
