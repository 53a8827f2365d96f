#include "session/LoadClassTree.h"

#include <QSignalBlocker>

#include "controls/KeyedTree.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <vector>

namespace qm::ui {

void LoadClassTree(qm::ui::KeyedTree& tree, const QString& parentKey, const QList<qm::ClassRow>& entries)
{
    // Grouped by parent in memory: each parent's list keeps the rows' order.
    QHash<QString, std::vector<int>> children;
    for (int i = 0; i < entries.size(); ++i)
        children[entries.at(i).upperId].push_back(i);

    // Depth first with an explicit stack, so that a deep chain cannot exhaust the
    // call stack. Each ClassID is shown at most once: a row that names itself or an
    // ancestor as parent (written by another tool) is left out instead of looping.
    QSet<QString> visited{classIdOf(parentKey)};
    const auto unvisitedChildren = [&](const QString& id) {
        const auto it = children.constFind(id);
        if (it == children.cend())
            return false;
        for (int i : *it)
            if (!visited.contains(entries.at(i).id))
                return true;
        return false;
    };

    struct Level
    {
        QString key;
        const std::vector<int>* rows;
        size_t next;
    };
    std::vector<Level> stack;
    if (const auto top = children.constFind(classIdOf(parentKey)); top != children.cend())
        stack.push_back({parentKey, &*top, 0});

    const bool updates = tree.updatesEnabled();
    tree.setUpdatesEnabled(false);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.rows->size()) {
            stack.pop_back();
            continue;
        }
        const qm::ClassRow& e = entries.at((*level.rows)[level.next++]);
        if (visited.contains(e.id))
            continue;
        visited.insert(e.id);
        const QString key = classKeyOf(e.id);
        const QString parent = level.key; // `level` may move when the stack grows
        if (unvisitedChildren(e.id)) {
            if (tree.addNode(parent, key, e.name, QStringLiteral("imgClosedFolder"), QString(),
                             QStringLiteral("imgOpenedFolder")))
                stack.push_back({key, &*children.constFind(e.id), 0});
        } else {
            tree.addNode(parent, key, e.name, QStringLiteral("imgDeselectedFile"), QStringLiteral("imgSelectedFile"));
        }
    }
    tree.setUpdatesEnabled(updates);
}

void openClassTree(qm::ui::KeyedTree& tree, const QList<qm::ClassRow>& rows)
{
    const QString root = QString::fromLatin1(kClassRootKey);
    tree.setImageList(qm::ui::ImageList::classTree());
    tree.clearNodes();
    tree.addNode(QString(), root, QString::fromLatin1(kClassRootText), QStringLiteral("imgGlobalFolder"));
    tree.selectNode(root);
    tree.setNodeExpanded(root, true);
    LoadClassTree(tree, root, rows);
}

bool reloadClassTree(qm::ui::KeyedTree& tree, const QList<qm::ClassRow>& rows)
{
    const QString selected = tree.selectedKey();
    QStringList expanded;
    QStringList walk = tree.childKeys(QString());
    while (!walk.isEmpty()) {
        const QString key = walk.takeFirst();
        if (tree.isNodeExpanded(key))
            expanded << key;
        walk << tree.childKeys(key);
    }
    const QSignalBlocker quiet(tree);
    openClassTree(tree, rows);
    for (const QString& key : expanded)
        tree.setNodeExpanded(key, true);
    if (!tree.hasNode(selected))
        return false;
    tree.selectNode(selected);
    return true;
}

} // namespace qm::ui
