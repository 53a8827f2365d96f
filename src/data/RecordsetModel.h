#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

#include "data/Recordset.h"

#include <functional>
#include <vector>

namespace qm {

class Recordset;

// One fixed column of a grid bound to a result set.
struct GridColumn
{
    QString caption;
    QString field;
    int widthTwips = 1440;
    // Turns a stored value into the shown text; null values always show as empty text.
    std::function<QString(const QVariant&)> format = {};
};

// What reads a result set in pages and orders it anew: a model with a feed offers
// the view more rows as it scrolls (canFetchMore/fetchMore) and hands a header
// click's order to it.
class RowFeed
{
public:
    virtual ~RowFeed() = default;
    virtual bool canFetchMore() const = 0;
    virtual void fetchMore() = 0;
    // Orders the rows by `field` (empty: the default order) and reads them again.
    virtual void sortBy(const QString& field, Qt::SortOrder order) = 0;

    // A windowed feed holds only the rows near those the view shows: the model
    // takes its rows from the feed, not from the set, and the set holds the current
    // row alone (its field order is every row's).
    virtual bool windowed() const { return false; }
    // Windowed: how many rows the view shows, a row's value (read when not held;
    // null when the row is gone), the row the set holds and making another one it.
    virtual int rows() { return 0; }
    virtual QVariant valueAt(int /*row*/, int /*field*/) { return {}; }
    virtual QString textAt(int /*row*/, int /*field*/) { return {}; }
    virtual int currentRow() const { return -1; }
    virtual void setCurrentRow(int /*row*/) {}
    // How a windowed feed tells the model that its rows change: all of them read
    // again, or rows first..last added at the end.
    struct Events
    {
        std::function<void()> aboutToReset;
        std::function<void()> reset;
        std::function<void(int first, int last)> aboutToAdd;
        std::function<void()> added;
    };
    // Taken by value: a feed keeps them.
    virtual void watch(Events /*events*/) {} // NOLINT(performance-unnecessary-value-param)
    // While on (the scroll bar's thumb is being dragged), rows not held show empty
    // rather than being read; off again, they are read as the view asks.
    virtual void holdReads(bool /*on*/) {}
};

// Whether a value a result set holds is a number (sorted by value, shown right-aligned).
bool isNumberValue(const QVariant& value);

// Shows a result set's rows through fixed columns; follows the set's row
// insertions, removals and changes at once. Read-only.
//
// The rows may be shown ordered by one column (sortByColumn): texts in the
// database's text order, numbers by value, dates by their yyyy-mm-dd value, empty
// values first. The set keeps its own order; model rows are mapped to set rows
// (setRow/modelRow), so the set's current row stays the record it was. A row the set
// adds shows at the end; when the set is read again its own order returns.
class RecordsetModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RecordsetModel(QList<GridColumn> columns, QObject* parent = nullptr);

    void setRecordset(Recordset* rs);
    Recordset* recordset() const { return m_rs; }
    // The feed of a set read in pages (null: the set holds every row).
    void setFeed(RowFeed* feed);
    RowFeed* feed() const { return m_feed; }
    const QList<GridColumn>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // With a feed: column -1 is the default order.
    void sort(int column, Qt::SortOrder order) override;

    // Orders the shown rows by a column; -1 shows the set's own order again.
    void sortByColumn(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // The set row shown in a model row, and the model row of a set row (-1 outside).
    int setRow(int modelRow) const;
    int modelRow(int setRow) const;
    // Makes the set row shown in a model row current (with a windowed feed, the
    // feed reads that row into the set).
    void setCurrentRow(int modelRow);

signals:
    // The set was read again: its own order is shown.
    void sortCleared();

private:
    void resolveFields();
    void dropOrder();
    bool windowed() const { return m_feed && m_feed->windowed(); }

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<int> m_order;   // model row -> set row; empty while unsorted
    std::vector<int> m_inverse; // set row -> model row
    int m_pendingRow = -1;      // the set row being inserted or removed

    QList<GridColumn> m_columns;
    QList<int> m_fieldIndex;
    QPointer<Recordset> m_rs;
    RowFeed* m_feed = nullptr;
    QList<QMetaObject::Connection> m_links;
};

} // namespace qm
