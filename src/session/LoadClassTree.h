#pragma once

#include <QString>

namespace qm {
class Connection;
}
namespace qm::ui {
class KeyedTree;
}

namespace Const {

// Class tree keys: "a" followed by a ClassID; the root, the institution (not a
// row of Classes), is "a0".
inline constexpr const char* kClassRootKey = "a0";
inline constexpr const char* kClassRootText = "Fernhollow";

// A node's class identifier: its key without the first character ("0" for the root).
inline QString classIdOf(const QString& key)
{
    return key.mid(1);
}
inline QString classKeyOf(const QString& classId)
{
    return QLatin1Char('a') + classId;
}

// Adds below the node parentKey every department and class of the hierarchy
// under it, from Classes on `conn` (Conn() by default): siblings in the pinyin
// order of their names, depth first, each entry with children as a folder
// ("imgClosedFolder", expanded "imgOpenedFolder"), every other as a file
// ("imgDeselectedFile", selected "imgSelectedFile"), all collapsed. Entries whose
// parent chain does not lead to parentKey are not shown; a cycle in the data
// ends the walk. Reads the table with one statement. Raises qm::Error.
void LoadClassTree(qm::ui::KeyedTree& tree, const QString& parentKey);
void LoadClassTree(qm::ui::KeyedTree& tree, const QString& parentKey, qm::Connection& conn);

// What every window with a class tree does when it opens: attaches its own copy
// of the five tree pictures, adds the root "a0" (Fernhollow, "imgGlobalFolder"),
// selects and expands it, then fills the tree with LoadClassTree. Raises qm::Error.
void openClassTree(qm::ui::KeyedTree& tree);

} // namespace Const
