/*
 * Implements a flat list on top of QTreeWidget, with rows found by position or by a text key
 * stored in the row. addEntries() creates Entry rows, and a header click reaches sortByHeader(),
 * which sorts them through Entry::operator<; that comparison reads the direction, the pinned key
 * and the numeric columns back from the list. Sorting changes positions, so an index kept across
 * it may name another row. The current row and the highlighted row are separate, and the selection
 * flags given to setCurrentItem() decide whether the highlight moves along.
 */
#include "controls/KeyedList.h"

#include "controls/ElidedLabel.h"
#include "controls/MessageBox.h"

#include "controls/Twips.h"
#include "data/TextOrder.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>

namespace qm::ui {

namespace {

// Holds the entry's key, in column 0 only.
constexpr int kKeyRole = Qt::UserRole;

// The selection keeps its colours when the widget loses focus.
void keepSelectionVisible(QWidget* w)
{
    QPalette p = w->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    w->setPalette(p);
}

// An entry that orders by the database's text order of the sorted column.
class Entry final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Works only for an item that sits in a KeyedList, since the rules of the comparison come from
    // that list.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto* list = static_cast<const KeyedList*>(treeWidget());
        const bool ascending = list->header()->sortIndicatorOrder() == Qt::AscendingOrder;
        const QString& pinned = list->pinnedKey();
        if (!pinned.isEmpty()) {
            // Qt applies a descending order by reversing the comparison, so the pinned entry must
            // count as smallest when ascending and as largest when descending to come first both
            // times.
            if (data(0, kKeyRole).toString() == pinned)
                return ascending;
            if (other.data(0, kKeyRole).toString() == pinned)
                return !ascending;
        }
        const int column = list->sortColumn();
        if (list->isNumericColumn(column)) {
            // Numbers by value; a text that is no number after them, in text order.
            bool ok = false;
            bool otherOk = false;
            const double a = text(column).toDouble(&ok);
            const double b = other.text(column).toDouble(&otherOk);
            // Ascending, "9", "10", "-" stay in this order; descending reverses it all, so "-"
            // comes first. Equal numbers written differently, such as "1" and "1.0", fall through
            // to the text order.
            if (ok != otherOk)
                return ok;
            if (ok && a != b)
                return a < b;
        }
        // The cast relies on addEntries() filling the list with Entry rows.
        return sortKey(column) < static_cast<const Entry&>(other).sortKey(column);
    }

    const QByteArray& sortKey(int column) const
    {
        // A sort compares the same row many times, so the key is built at the first comparison and
        // kept per column. The returned reference lasts until this row's cache changes.
        auto it = m_keys.find(column);
        if (it == m_keys.end())
            it = m_keys.insert(column, qm::textSortKey(text(column)));
        return it.value();
    }
    void setData(int column, int role, const QVariant& value) override
    {
        // Both roles set the cell's text, so its cached key is dropped and the next sort builds it
        // from the new text.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            m_keys.remove(column);
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    // Mutable because the const comparison fills it.
    mutable QHash<int, QByteArray> m_keys;
};

} // namespace

KeyedList::KeyedList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A text wider than its column is cut as labels cut theirs; its tooltip shows it whole.
    setTextElideMode(kCutTextElide);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    // Column -1 shows no arrow: the entries stand in the order they were added.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header(), &QHeaderView::sectionClicked, this, &KeyedList::sortByHeader);
    keepSelectionVisible(this);
    connect(this, &QTreeWidget::itemClicked, this, [this] { emit entryChosen(); });
}

void KeyedList::keyPressEvent(QKeyEvent* event)
{
    // Compared after the base class has handled the key, so a key that leaves the current entry
    // where it is, such as Down on the last row, reports nothing.
    const QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    if (currentItem() && currentItem() != before)
        emit entryChosen();
}

void KeyedList::setColumns(const QList<ListColumn>& columns)
{
    m_columns = columns;
    QStringList captions;
    for (const ListColumn& c : columns)
        captions << c.caption;
    setColumnCount(int(columns.size()));
    setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).widthTwips > 0)
            setColumnWidth(i, twips(columns.at(i).widthTwips));
    fitSharedColumns();
}

void KeyedList::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    fitSharedColumns();
}

void KeyedList::fitSharedColumns()
{
    int fixed = 0;
    int shared = 0;
    for (const ListColumn& c : m_columns) {
        if (c.widthTwips > 0)
            fixed += twips(c.widthTwips);
        else
            ++shared;
    }
    // Also keeps the division below from dividing by zero.
    if (shared == 0)
        return;
    // A viewport of 500 pixels with 200 taken by fixed columns leaves 150 for each of two shared
    // ones. The minimum of 20 keeps them visible when the fixed columns use up the width; the
    // columns may then be wider than the list.
    const int each = std::max(20, (viewport()->width() - fixed) / shared);
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).widthTwips <= 0)
            setColumnWidth(i, each);
}

void KeyedList::clearEntries()
{
    clear();
    // With no sort column remembered, the next header click sorts ascending, whatever m_sortOrder
    // still holds.
    m_sortColumn = -1;
    header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void KeyedList::sortByHeader(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    // The same column again turns ascending into descending and back; another column starts
    // ascending.
    m_sortOrder =
        m_sortColumn == column && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    // Must come before the sort, because Entry::operator< takes the direction from the header's
    // indicator.
    header()->setSortIndicator(column, m_sortOrder);
    // The view keeps the current entry and the highlight on the same entries.
    sortItems(column, m_sortOrder);
}

void KeyedList::addEntries(const QList<ListEntry>& entries)
{
    // Read before the rows go in, since afterwards it could not be told whether the list had been
    // empty.
    const bool wasEmpty = count() == 0;
    QList<QTreeWidgetItem*> items;
    items.reserve(entries.size());
    for (const ListEntry& e : entries) {
        QStringList texts{e.text};
        texts += e.subItems;
        auto* item = new Entry(texts);
        for (int c = 0; c < texts.size(); ++c)
            item->setToolTip(c, texts.at(c));
        item->setData(0, kKeyRole, e.key);
        items.append(item);
    }
    // The list takes ownership of the rows here. They go to the end even when the list is sorted,
    // which is why addEntry() can return the last position.
    addTopLevelItems(items);
    if (wasEmpty && count() > 0)
        setCurrentItem(topLevelItem(0), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int KeyedList::addEntry(const QString& key, const QString& text, const QStringList& subItems)
{
    addEntries({{key, text, subItems}});
    return count() - 1;
}

void KeyedList::removeAt(int index)
{
    if (index < 0 || index >= count())
        return;
    // Asked before the row is taken out, because removing the current row makes Qt choose another
    // one.
    const bool wasCurrent = index == currentIndex();
    // Taking the item hands its ownership back, so it must be deleted here.
    delete takeTopLevelItem(index);
    // The entry in the removed one's place (or the new last one) becomes current,
    // not highlighted: the caller decides about the highlight.
    if (wasCurrent && count() > 0)
        setCurrentItem(topLevelItem(std::min(index, count() - 1)), 0, QItemSelectionModel::NoUpdate);
}

int KeyedList::indexOfKey(const QString& key) const
{
    // Searches row by row, so the cost grows with the list.
    for (int i = 0; i < count(); ++i)
        if (topLevelItem(i)->data(0, kKeyRole).toString() == key)
            return i;
    return -1;
}

QString KeyedList::key(int index) const
{
    // topLevelItem() gives null for a position out of range, so the accessors here answer with an
    // empty text and the setters do nothing.
    const QTreeWidgetItem* item = topLevelItem(index);
    return item ? item->data(0, kKeyRole).toString() : QString();
}

QString KeyedList::text(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item ? item->text(0) : QString();
}

void KeyedList::setText(int index, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(index)) {
        // Drops the row's cached sort key through setData(), but the row keeps its position until
        // the next sort.
        item->setText(0, text);
        item->setToolTip(0, text);
    }
}

QString KeyedList::subItem(int index, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item && column > 0 ? item->text(column) : QString();
}

void KeyedList::setSubItem(int index, int column, const QString& text)
{
    if (QTreeWidgetItem* item = topLevelItem(index); item && column > 0) {
        item->setText(column, text);
        item->setToolTip(column, text);
    }
}

int KeyedList::currentIndex() const
{
    if (count() == 0)
        return -1;
    const int i = indexOfTopLevelItem(currentItem());
    // Without a current item the first row stands in, so a list with entries gives a valid
    // position.
    return i >= 0 ? i : 0;
}

void KeyedList::setCurrentIndex(int index)
{
    if (QTreeWidgetItem* item = topLevelItem(index))
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
}

bool KeyedList::isHighlighted(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item && item->isSelected();
}

void KeyedList::setHighlighted(int index, bool on)
{
    QTreeWidgetItem* item = topLevelItem(index);
    if (!item)
        return;
    if (on)
        setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        item->setSelected(false);
}

bool requireChosenEntry(QWidget* parent, const KeyedList& list, const QString& whenEmpty, const QString& whenNotChosen)
{
    if (list.count() == 0) {
        notice(parent, whenEmpty);
        return false;
    }
    // Reached only with entries present, so currentIndex() is a valid position here.
    if (!list.isHighlighted(list.currentIndex())) {
        notice(parent, whenNotChosen);
        return false;
    }
    return true;
}

} // namespace qm::ui
