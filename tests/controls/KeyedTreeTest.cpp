// The keyed tree control on its own: keys, pictures that follow the node's
// state, the selection that stays, and the click signal.
#include "controls/KeyedTree.h"
#include "support/Gestures.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using qm::ui::KeyedTree;

namespace {

// Builds the same small tree for every test: a0 at the top, a1 and a2 under it, a11 and a12 under
// a1. The pictures given with a node are its normal one, the one for selected and the one for
// expanded; an empty one means that this state has no picture of its own.
class KeyedTreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_tree.setImageList(qm::ui::ImageList::classTree());
        m_tree.resize(300, 300);
        // An empty parent key puts the node at the top level. If an ASSERT in SetUp fails,
        // GoogleTest does not run the test body, so no test works on half a tree.
        ASSERT_TRUE(m_tree.addNode({}, "a0", "Fernhollow", "imgGlobalFolder"));
        ASSERT_TRUE(m_tree.addNode("a0", "a1", "计算机系", "imgClosedFolder", {}, "imgOpenedFolder"));
        ASSERT_TRUE(m_tree.addNode("a1", "a11", "软件2301", "imgDeselectedFile", "imgSelectedFile"));
        ASSERT_TRUE(m_tree.addNode("a1", "a12", "网络2301", "imgDeselectedFile", "imgSelectedFile"));
        ASSERT_TRUE(m_tree.addNode("a0", "a2", "外语系", "imgDeselectedFile", "imgSelectedFile"));
        m_tree.selectNode("a0");
        m_tree.setNodeExpanded("a0", true);
        m_tree.show();
    }

    KeyedTree m_tree;
};

TEST_F(KeyedTreeTest, NodesByKey)
{
    // A refused node leaves the tree as it was: after a used key, an unknown parent and an empty
    // key there are still five nodes.
    EXPECT_FALSE(m_tree.addNode("a0", "a1", "重复", "imgDeselectedFile")); // a key is used once
    EXPECT_FALSE(m_tree.addNode("nope", "a9", "无父", "imgDeselectedFile"));
    EXPECT_FALSE(m_tree.addNode("a0", "", "无键", "imgDeselectedFile"));
    EXPECT_EQ(m_tree.nodeCount(), 5);
    EXPECT_EQ(m_tree.childKeys({}), QStringList{"a0"});
    EXPECT_EQ(m_tree.childKeys("a1"), (QStringList{"a11", "a12"}));
    EXPECT_EQ(m_tree.parentKey("a11"), "a1");
    EXPECT_EQ(m_tree.parentKey("a0"), QString());
    EXPECT_EQ(m_tree.nextSiblingKey("a11"), "a12");
    EXPECT_EQ(m_tree.nextSiblingKey("a12"), QString());
    m_tree.setNodeText("a12", "网络2302");
    EXPECT_EQ(m_tree.nodeText("a12"), "网络2302");
    // The new text must reach the item that is drawn, here the second child of a1, and not just
    // the lookup by key.
    EXPECT_EQ(m_tree.topLevelItem(0)->child(0)->child(1)->text(0), "网络2302");

    m_tree.removeNode("a1"); // with its children
    // a1 takes a11 and a12 with it, so of five nodes a0 and a2 remain.
    EXPECT_EQ(m_tree.nodeCount(), 2);
    EXPECT_FALSE(m_tree.hasNode("a11"));
    EXPECT_TRUE(m_tree.addNode("a0", "a11", "又一个", "imgDeselectedFile")); // the key is free again
    EXPECT_EQ(m_tree.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(KeyedTreeTest, ThePictureFollowsTheState)
{
    // a1 has a picture for expanded and none for selected, so selecting it alone changes nothing.
    // a11 is the other way round, and a0 shows its one picture in every state.
    const struct
    {
        const char* key;
        bool selected;
        bool expanded;
        const char* shown;
    } cases[] = {
        {"a1", false, false, "imgClosedFolder"},    {"a1", false, true, "imgOpenedFolder"},
        {"a1", true, true, "imgOpenedFolder"},      {"a1", true, false, "imgClosedFolder"},
        {"a11", false, false, "imgDeselectedFile"}, {"a11", true, false, "imgSelectedFile"},
        {"a0", true, true, "imgGlobalFolder"},      {"a0", false, false, "imgGlobalFolder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.selected ? " selected" : "") + (c.expanded ? " expanded" : ""));
        // A row for a0 may collapse it, so it is opened again first; the state the row asks for is
        // set after that and wins.
        m_tree.setNodeExpanded("a0", true);
        m_tree.setNodeExpanded(c.key, c.expanded);
        // Selecting a2 is how another node gets deselected, as the tree keeps one node selected.
        m_tree.selectNode(c.selected ? c.key : "a2");
        EXPECT_EQ(m_tree.shownImage(c.key), c.shown);
        // The drawn icon is the image list's picture of that key.
        const QImage drawn = m_tree.nodeIndex(c.key).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
        // QIcon has no comparison of its own, so both icons are drawn at 16 x 16 and their pixels
        // compared.
        EXPECT_EQ(drawn, m_tree.imageList().icon(c.shown).pixmap(16, 16).toImage());
    }
    // A node's pictures can be replaced (a department turned into a class).
    m_tree.selectNode("a1");
    m_tree.setImages("a1", "imgDeselectedFile", "imgSelectedFile", {});
    // a1 was selected before its pictures were replaced, so the new picture for selected must show
    // at once, without another selection.
    EXPECT_EQ(m_tree.shownImage("a1"), "imgSelectedFile");
}

TEST_F(KeyedTreeTest, TheSelectionStaysAndIsVisibleWithoutFocus)
{
    qmtest::clickNode(m_tree, "a2");
    EXPECT_EQ(m_tree.selectedKey(), "a2");
    // Ctrl+click on the selected node and a click beside every node leave it selected.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      m_tree.visualRect(m_tree.nodeIndex("a2")).center());
    EXPECT_EQ(m_tree.selectedKey(), "a2");
    // With a1 collapsed the tree shows three rows, and this point near the bottom of its 300
    // pixels lies below them.
    QTest::mouseClick(m_tree.viewport(), Qt::LeftButton, {}, QPoint(150, 290));
    EXPECT_EQ(m_tree.selectedKey(), "a2");
    EXPECT_EQ(m_tree.palette().color(QPalette::Inactive, QPalette::Highlight),
              m_tree.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(m_tree.palette().color(QPalette::Inactive, QPalette::HighlightedText),
              m_tree.palette().color(QPalette::Active, QPalette::HighlightedText));
}

TEST_F(KeyedTreeTest, NodeChosenByMouseAndKeyboardOnly)
{
    QSignalSpy spy(&m_tree, &KeyedTree::nodeChosen);
    qmtest::clickNode(m_tree, "a11");
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "a11");
    EXPECT_EQ(m_tree.selectedKey(), "a11");
    m_tree.setFocus();
    // a12 is the next row below a11, so Down chooses it and the signal carries its key.
    QTest::keyClick(&m_tree, Qt::Key_Down);
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), "a12");
    m_tree.selectNode("a0"); // a change made by the program is not a choice
    m_tree.removeNode("a2");
    // Still the click and the key press: neither selecting a0 nor removing a2 from code adds a
    // signal.
    EXPECT_EQ(spy.size(), 2);
}

} // namespace
