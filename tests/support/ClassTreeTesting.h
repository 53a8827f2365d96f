#pragma once

// Helpers of the class tree tests: a readable dump of a tree, rows put in place
// through a connection of their own, and the modal editor driven by the test.

#include "controls/KeyedTree.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/TestDb.h"
#include "support/WindowTest.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>

namespace qmtest {

// The pictures of a node as one word: "root", "folder", "file", or the three keys.
inline QString kindOf(const qm::ui::KeyedTree& tree, const QString& key)
{
    const QString image = tree.image(key), selected = tree.selectedImage(key), expanded = tree.expandedImage(key);
    if (image == "imgGlobalFolder" && selected.isEmpty() && expanded.isEmpty())
        return "root";
    if (image == "imgClosedFolder" && selected.isEmpty() && expanded == "imgOpenedFolder")
        return "folder";
    if (image == "imgDeselectedFile" && selected == "imgSelectedFile" && expanded.isEmpty())
        return "file";
    return image + "/" + selected + "/" + expanded;
}

// One line per node in tree order: two blanks per level, key, text, kind.
inline QStringList dumpTree(const qm::ui::KeyedTree& tree)
{
    QStringList lines;
    std::function<void(const QString&, int)> walk = [&](const QString& key, int depth) {
        lines << QString(depth * 2, ' ') + key + " " + tree.nodeText(key) + " " + kindOf(tree, key);
        for (const QString& child : tree.childKeys(key))
            walk(child, depth + 1);
    };
    for (const QString& top : tree.childKeys(QString()))
        walk(top, 0);
    return lines;
}

struct ClassRow
{
    const char* id;
    const char* name;
    const char* upper;
};

inline void insertClasses(const qm::ConnectionSettings& settings, const QList<ClassRow>& rows)
{
    College college(settings);
    for (const ClassRow& r : rows)
        college.cls(QString::fromUtf8(r.id), QString::fromUtf8(r.name), QString::fromUtf8(r.upper));
}

} // namespace qmtest
