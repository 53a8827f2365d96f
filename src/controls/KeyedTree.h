#pragma once

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace qm::ui {

// Pictures addressed by key, attached to a tree.
class ImageList final
{
public:
    void add(const QString& key, const QIcon& icon) { m_icons.insert(key, icon); }
    // An empty icon for an empty or unknown key.
    QIcon icon(const QString& key) const { return m_icons.value(key); }
    bool contains(const QString& key) const { return m_icons.contains(key); }
    int count() const { return int(m_icons.size()); }

    // The five pictures of the class trees: "imgGlobalFolder", "imgClosedFolder",
    // "imgOpenedFolder", "imgDeselectedFile", "imgSelectedFile".
    static ImageList classTree();

private:
    QHash<QString, QIcon> m_icons;
};

class KeyedTree;

// One node of a KeyedTree, by key: what an editor is given of its browser's
// selected node. Every call on a node the tree no longer holds does nothing and
// reads empty.
class TreeNode final
{
public:
    TreeNode() = default;
    TreeNode(KeyedTree* tree, const QString& key);

    bool isValid() const;
    const QString& key() const { return m_key; }
    QString text() const;
    void setText(const QString& text) const;
    // The parent node; invalid for a top-level node.
    TreeNode parent() const;
    int childCount() const;
    // Adds a child as the last one; false when the key is already used.
    bool addChild(const QString& key, const QString& text, const QString& image, const QString& selectedImage = {},
                  const QString& expandedImage = {}) const;
    void setImages(const QString& image, const QString& selectedImage, const QString& expandedImage) const;
    void setExpanded(bool expanded) const;

private:
    QPointer<KeyedTree> m_tree;
    QString m_key;
};

// A tree of nodes addressed by unique text keys, each with a text and three image
// keys (image, selected image, expanded image) resolved through the tree's image
// list. The shown picture follows the node's state: the selected image while it
// is selected, else the expanded image while it is expanded, else the image (an
// empty key falls back to the image). Texts are never edited in place; exactly
// one node stays selected once one is, and the selection keeps its colour when
// the tree loses the focus. nodeChosen tells that the user chose a node: a click on
// it, or a keyboard move of the selection (so what is highlighted is always what
// the window shows); the handler reads selectedKey(). Changes made through the
// functions below do not emit it. Every node shows its whole text as a tooltip, for
// names wider than the tree.
class KeyedTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KeyedTree(QWidget* parent = nullptr);

    void setImageList(const ImageList& images);
    const ImageList& imageList() const { return m_images; }

    // Adds a node as the last child of parentKey, or at the top level when
    // parentKey is empty. New nodes are collapsed. False, with nothing added, when
    // the key is empty or already used or parentKey names no node.
    bool addNode(const QString& parentKey, const QString& key, const QString& text, const QString& image,
                 const QString& selectedImage = {}, const QString& expandedImage = {});
    // Removes a node with all its descendants. When the selection was among them
    // no node is selected until the caller selects one.
    void removeNode(const QString& key);
    void clearNodes();

    bool hasNode(const QString& key) const { return m_items.contains(key); }
    // The model index of a node (invalid for an unknown key), e.g. for visualRect.
    QModelIndex nodeIndex(const QString& key) const;
    int nodeCount() const { return int(m_items.size()); }
    TreeNode node(const QString& key) { return TreeNode(this, key); }

    QString nodeText(const QString& key) const;
    void setNodeText(const QString& key, const QString& text);
    // Empty for a top-level node (and for an unknown key).
    QString parentKey(const QString& key) const;
    int childCount(const QString& key) const;
    // The children of a node in order; of the top level when key is empty.
    QStringList childKeys(const QString& key) const;
    // Empty when the node is the last of its parent.
    QString nextSiblingKey(const QString& key) const;

    QString image(const QString& key) const;
    QString selectedImage(const QString& key) const;
    QString expandedImage(const QString& key) const;
    void setImages(const QString& key, const QString& image, const QString& selectedImage,
                   const QString& expandedImage);
    // The key of the picture the node shows now.
    QString shownImage(const QString& key) const;

    // Empty when no node is selected.
    QString selectedKey() const;
    TreeNode selectedNode() { return TreeNode(this, selectedKey()); }
    bool isNodeSelected(const QString& key) const;
    // Selects the node (and makes it current and visible).
    void selectNode(const QString& key);

    bool isNodeExpanded(const QString& key) const;
    void setNodeExpanded(const QString& key, bool expanded);

signals:
    void nodeChosen(const QString& key);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum Role
    {
        KeyRole = Qt::UserRole,
        ImageRole,
        SelectedImageRole,
        ExpandedImageRole
    };

    QTreeWidgetItem* item(const QString& key) const { return m_items.value(key); }
    QString keyOf(const QTreeWidgetItem* item) const;
    QString shownImage(const QTreeWidgetItem* item) const;
    void refreshIcon(QTreeWidgetItem* item);
    void forget(QTreeWidgetItem* item);
    void followSelection();
    void keepSelectionColour();

    ImageList m_images;
    QHash<QString, QTreeWidgetItem*> m_items;
    QString m_shownSelected; // the node drawn with its selected picture
};

} // namespace qm::ui
