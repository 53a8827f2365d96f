#pragma once

#include "KeyedTree.h"

// What the class editor needs of the window it edits for: the node selected in
// that window's tree. The editor reads the node's text and its parent's, and
// writes its result back through the node (new text, a new child, its pictures).
class ClassTreeBrowser
{
public:
    virtual ~ClassTreeBrowser() = default;
    virtual qm::ui::TreeNode selectedNode() = 0;
};
