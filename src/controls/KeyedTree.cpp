/*
 * Keeps a tree whose nodes are addressed by unique text keys, with m_items leading from a key to
 * its widget item. Nodes must come and go through addNode(), removeNode() and clearNodes(), which
 * keep that map in step with the items. An item carries the names of its pictures, and
 * refreshIcon() picks one by the item's state whenever the selection, the expansion or the names
 * change. TreeNode is a handle of tree and key that checks for its node at each call, so it turns
 * invalid once the node is removed. Clicks and key presses that choose a node end in nodeChosen().
 */
#include "controls/KeyedTree.h"

#include "controls/Icons.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>

namespace qm::ui {

ImageList ImageList::classTree()
{
    ImageList list;
    for (const char* key :
         {"imgGlobalFolder", "imgClosedFolder", "imgOpenedFolder", "imgDeselectedFile", "imgSelectedFile"}) {
        const QString k = QString::fromLatin1(key);
        // The same name serves as the key in the list and as the key for icon(), which gives an
        // empty icon for a name it does not know.
        list.add(k, qm::ui::icon(k));
    }
    return list;
}

TreeNode::TreeNode(KeyedTree* tree, const QString& key) : m_tree(tree), m_key(key) {}

bool TreeNode::isValid() const
{
    // Checked by key at each use and never remembered, because the node may have been removed
    // since the handle was made.
    return m_tree && m_tree->hasNode(m_key);
}

QString TreeNode::text() const
{
    return isValid() ? m_tree->nodeText(m_key) : QString();
}

void TreeNode::setText(const QString& text) const
{
    if (isValid())
        m_tree->setNodeText(m_key, text);
}

TreeNode TreeNode::parent() const
{
    if (!isValid())
        return {};
    const QString p = m_tree->parentKey(m_key);
    // A top-level node has no parent key and yields an invalid handle, so a walk upwards can stop
    // at isValid().
    return p.isEmpty() ? TreeNode() : TreeNode(m_tree, p);
}

int TreeNode::childCount() const
{
    return isValid() ? m_tree->childCount(m_key) : 0;
}

bool TreeNode::addChild(const QString& key, const QString& text, const QString& image, const QString& selectedImage,
                        const QString& expandedImage) const
{
    // An invalid handle must stop here: addNode() takes an empty parent key to mean the top level,
    // so a default handle would otherwise add a root node.
    return isValid() && m_tree->addNode(m_key, key, text, image, selectedImage, expandedImage);
}

void TreeNode::setImages(const QString& image, const QString& selectedImage, const QString& expandedImage) const
{
    if (isValid())
        m_tree->setImages(m_key, image, selectedImage, expandedImage);
}

void TreeNode::setExpanded(bool expanded) const
{
    if (isValid())
        m_tree->setNodeExpanded(m_key, expanded);
}

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    // Long names widen the column and bring a horizontal scroll bar instead of being cut short.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setAccessibleName(QStringLiteral("树"));
    keepSelectionColour();
    // These three signals cover the state changes shownImage() depends on: selected, expanded and
    // collapsed.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &KeyedTree::followSelection);
    connect(this, &QTreeWidget::itemExpanded, this, &KeyedTree::refreshIcon);
    connect(this, &QTreeWidget::itemCollapsed, this, &KeyedTree::refreshIcon);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* clicked) {
        // A click on a node's expand mark toggles it without choosing it.
        if (clicked && clicked->isSelected())
            emit nodeChosen(keyOf(clicked));
    });
}

void KeyedTree::keepSelectionColour()
{
    QPalette p = palette();
    // Copies the active colours to the inactive group, so the selected node looks the same without
    // focus.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);
}

void KeyedTree::changeEvent(QEvent* event)
{
    QTreeWidget::changeEvent(event);
    // A new style can bring its own palette, so the colours are copied again. Setting the palette
    // sends a different event and does not lead back here.
    if (event->type() == QEvent::StyleChange)
        keepSelectionColour();
}

void KeyedTree::setImageList(const ImageList& images)
{
    m_images = images;
    // The items hold icons taken from the former list, so each is given its icon anew.
    for (QTreeWidgetItem* it : std::as_const(m_items))
        refreshIcon(it);
}

bool KeyedTree::addNode(const QString& parentKey, const QString& key, const QString& text, const QString& image,
                        const QString& selectedImage, const QString& expandedImage)
{
    // The empty key is reserved: it stands for the top level in parentKey and childKeys(), and for
    // no selection in selectedKey(). A duplicate would cut the first node off from the map.
    if (key.isEmpty() || m_items.contains(key))
        return false;
    QTreeWidgetItem* parentItem = nullptr;
    if (!parentKey.isEmpty()) {
        parentItem = item(parentKey);
        // An unknown parent is refused before anything is created, so a failed call leaves the
        // tree as it was.
        if (!parentItem)
            return false;
    }
    auto* it = new QTreeWidgetItem;
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    it->setText(0, text);
    it->setToolTip(0, text);
    it->setData(0, KeyRole, key);
    it->setData(0, ImageRole, image);
    it->setData(0, SelectedImageRole, selectedImage);
    it->setData(0, ExpandedImageRole, expandedImage);
    m_items.insert(key, it);
    // The item is not in the tree yet, so it counts as neither selected nor expanded and gets its
    // plain image.
    refreshIcon(it);
    if (parentItem)
        parentItem->addChild(it);
    else
        addTopLevelItem(it);
    return true;
}

void KeyedTree::forget(QTreeWidgetItem* it)
{
    // Works on the map alone and reads the keys from the items, so it must run while the whole
    // branch still exists.
    for (int i = 0; i < it->childCount(); ++i)
        forget(it->child(i));
    m_items.remove(keyOf(it));
}

void KeyedTree::removeNode(const QString& key)
{
    QTreeWidgetItem* it = item(key);
    if (!it)
        return;
    forget(it);
    // The selected node may have been the removed one or one below it; m_shownSelected must not go
    // on naming a key that is gone.
    if (!m_items.contains(m_shownSelected))
        m_shownSelected.clear();
    delete it; // takes it out of its parent and deletes the descendants
}

void KeyedTree::clearNodes()
{
    // The map is emptied first: clear() can report a selection change, and followSelection() must
    // not find items that are about to be deleted.
    m_items.clear();
    m_shownSelected.clear();
    clear();
}

QModelIndex KeyedTree::nodeIndex(const QString& key) const
{
    QTreeWidgetItem* it = item(key);
    return it ? indexFromItem(it) : QModelIndex();
}

QString KeyedTree::keyOf(const QTreeWidgetItem* it) const
{
    // Accepting null lets parentKey() pass on the missing parent of a top-level item.
    return it ? it->data(0, KeyRole).toString() : QString();
}

QString KeyedTree::nodeText(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    return it ? it->text(0) : QString();
}

void KeyedTree::setNodeText(const QString& key, const QString& text)
{
    if (QTreeWidgetItem* it = item(key)) {
        it->setText(0, text);
        it->setToolTip(0, text);
    }
}

QString KeyedTree::parentKey(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    // The result is empty both for a top-level node and for an unknown key; a caller that must
    // tell them apart has to check the key first.
    return it ? keyOf(it->parent()) : QString();
}

int KeyedTree::childCount(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    return it ? it->childCount() : 0;
}

QStringList KeyedTree::childKeys(const QString& key) const
{
    QStringList keys;
    // The empty key lists the top-level nodes, while an unknown key gives an empty list. Only
    // direct children are listed, in tree order.
    if (key.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            keys << keyOf(topLevelItem(i));
    } else if (const QTreeWidgetItem* it = item(key)) {
        for (int i = 0; i < it->childCount(); ++i)
            keys << keyOf(it->child(i));
    }
    return keys;
}

QString KeyedTree::nextSiblingKey(const QString& key) const
{
    QTreeWidgetItem* it = item(key);
    if (!it)
        return {};
    // Top-level items have no parent item, so their position is asked from the tree instead. The
    // last node on its level gives an empty key.
    if (QTreeWidgetItem* p = it->parent()) {
        const int i = p->indexOfChild(it);
        return i + 1 < p->childCount() ? keyOf(p->child(i + 1)) : QString();
    }
    const int i = indexOfTopLevelItem(it);
    return i + 1 < topLevelItemCount() ? keyOf(topLevelItem(i + 1)) : QString();
}

QString KeyedTree::image(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    return it ? it->data(0, ImageRole).toString() : QString();
}

QString KeyedTree::selectedImage(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    return it ? it->data(0, SelectedImageRole).toString() : QString();
}

QString KeyedTree::expandedImage(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    return it ? it->data(0, ExpandedImageRole).toString() : QString();
}

void KeyedTree::setImages(const QString& key, const QString& image, const QString& selectedImage,
                          const QString& expandedImage)
{
    QTreeWidgetItem* it = item(key);
    if (!it)
        return;
    it->setData(0, ImageRole, image);
    it->setData(0, SelectedImageRole, selectedImage);
    it->setData(0, ExpandedImageRole, expandedImage);
    // One refresh after all three names are stored, so no mix of old and new names is shown.
    refreshIcon(it);
}

QString KeyedTree::shownImage(const QString& key) const
{
    return shownImage(item(key));
}

QString KeyedTree::shownImage(const QTreeWidgetItem* it) const
{
    if (!it)
        return {};
    const QString selected = it->data(0, SelectedImageRole).toString();
    // Selected goes before expanded, and expanded before the plain image; an empty name passes the
    // choice on. A node that is both selected and expanded but has no selected image shows its
    // expanded one.
    if (it->isSelected() && !selected.isEmpty())
        return selected;
    const QString expanded = it->data(0, ExpandedImageRole).toString();
    if (it->isExpanded() && !expanded.isEmpty())
        return expanded;
    return it->data(0, ImageRole).toString();
}

void KeyedTree::refreshIcon(QTreeWidgetItem* it)
{
    // Null is allowed because followSelection() also passes the result for an empty key or a
    // removed node.
    if (it)
        it->setIcon(0, m_images.icon(shownImage(it)));
}

void KeyedTree::followSelection()
{
    const QString now = selectedKey();
    if (now == m_shownSelected)
        return;
    const QString before = m_shownSelected;
    // When the selection goes from A to B, A must lose its selected picture and B gain one, so
    // both are redrawn and B is remembered for the next change.
    m_shownSelected = now;
    refreshIcon(item(before));
    refreshIcon(item(now));
}

QString KeyedTree::selectedKey() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Single selection mode allows one selected item at most, so the first is the only one.
    return selected.isEmpty() ? QString() : keyOf(selected.first());
}

bool KeyedTree::isNodeSelected(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    return it && it->isSelected();
}

void KeyedTree::selectNode(const QString& key)
{
    QTreeWidgetItem* it = item(key);
    if (!it)
        return;
    // Selecting from code updates the icons through followSelection() but does not emit
    // nodeChosen().
    setCurrentItem(it, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Scrolling to an item also expands its collapsed ancestors, so the node becomes visible.
    scrollToItem(it);
}

bool KeyedTree::isNodeExpanded(const QString& key) const
{
    const QTreeWidgetItem* it = item(key);
    return it && it->isExpanded();
}

void KeyedTree::setNodeExpanded(const QString& key, bool expanded)
{
    if (QTreeWidgetItem* it = item(key)) {
        it->setExpanded(expanded);
        refreshIcon(it); // a node without children reports no expand signal
    }
}

QItemSelectionModel::SelectionFlags KeyedTree::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // Once a node is selected one always is: a click beside the nodes or a
    // Ctrl+click on the selected node changes nothing.
    const QItemSelectionModel::SelectionFlags flags = QTreeWidget::selectionCommand(index, event);
    // An ordinary click on another node asks for ClearAndSelect, which contains neither flag, and
    // passes through unchanged.
    if (!index.isValid() || flags.testFlag(QItemSelectionModel::Deselect) ||
        flags.testFlag(QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return flags;
}

void KeyedTree::keyPressEvent(QKeyEvent* event)
{
    const QString before = selectedKey();
    QTreeWidget::keyPressEvent(event);
    const QString after = selectedKey();
    // A key that only expands or collapses the selected node leaves the selected key the same and
    // reports nothing.
    if (!after.isEmpty() && after != before)
        emit nodeChosen(after);
}

} // namespace qm::ui
