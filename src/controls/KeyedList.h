#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace qm::ui {

// One column of a KeyedList: its caption and its width in twips; a width of 0
// shares the list's width equally with the other 0-width columns.
struct ListColumn
{
    QString caption;
    int widthTwips = 0;
    // Sorted by value (texts that read as numbers) rather than in the text order.
    bool numeric = false;
};

// One entry of a KeyedList: a unique key, the text of the first column and the
// texts of the further columns (sub-items 1, 2, ...).
struct ListEntry
{
    QString key;
    QString text;
    QStringList subItems;
};

// A list in report layout whose entries are addressed by position and carry a
// unique text key. Rows are selected whole, texts are never edited in place, and
// the selection stays visible without focus.
//
// The current entry is the one the list acts on; right after the list is filled it
// is the first entry, and it stays present while the list has entries. Whether it
// is highlighted (selected) is a flag of its own: Ctrl+click clears it.
//
// entryChosen() tells that the user chose an entry: a mouse click on it, or a
// keyboard move of the current entry, once per change, so what is highlighted is
// always what the window shows. Changes made through the functions below do not
// emit it. Every cell shows its whole text as a tooltip, for texts wider than
// their column.
//
// A click on a column's header orders the entries by that column's texts in the
// database's text order (pinyin for Chinese), a second click reverses it; the
// current entry stays the one it was, and the pinned entry (setPinnedKey) stays
// first. Filling the list again brings back the order it was filled in.
class KeyedList final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KeyedList(QWidget* parent = nullptr);

    void setColumns(const QList<ListColumn>& columns);
    // An entry that stays first whatever the order ("<全部>").
    void setPinnedKey(const QString& key) { m_pinnedKey = key; }
    const QString& pinnedKey() const { return m_pinnedKey; }
    bool isNumericColumn(int column) const
    {
        return column >= 0 && column < m_columns.size() && m_columns.at(column).numeric;
    }
    // As a click on the header of `column` does.
    void sortByHeader(int column);

    void clearEntries();
    // Appends entries in one batch; the first entry of a list that was empty becomes
    // current and highlighted.
    void addEntries(const QList<ListEntry>& entries);
    // Appends one entry; returns its position.
    int addEntry(const QString& key, const QString& text, const QStringList& subItems = {});
    void removeAt(int index);
    int count() const { return topLevelItemCount(); }
    // The position of the entry with `key`, -1 when there is none.
    int indexOfKey(const QString& key) const;

    QString key(int index) const;
    QString text(int index) const;
    void setText(int index, const QString& text);
    // Sub-items are numbered from 1 (the second column).
    QString subItem(int index, int column) const;
    void setSubItem(int index, int column, const QString& text);

    // -1 only when the list is empty.
    int currentIndex() const;
    void setCurrentIndex(int index);
    bool isHighlighted(int index) const;
    // Highlighting an entry also makes it current (one entry at most is highlighted).
    void setHighlighted(int index, bool on);

signals:
    // The user chose an entry; read currentIndex() afterwards.
    void entryChosen();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitSharedColumns();

    QList<ListColumn> m_columns;
    QString m_pinnedKey;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The check a browser makes before acting on the chosen entry: a notice (`whenEmpty`
// for an empty list, `whenNotChosen` when the current entry is not highlighted) and
// false, or true when an entry is chosen.
bool requireChosenEntry(QWidget* parent, const KeyedList& list, const QString& whenEmpty, const QString& whenNotChosen);

} // namespace qm::ui
