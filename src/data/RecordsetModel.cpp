/*
 * Presents the rows of a bound result set to Qt views as a read-only table and keeps the row
 * numbering of the views in step with the set. Signals of the set are turned into begin/end calls
 * of the model, while two index vectors, inverse to each other, translate between shown rows and
 * set rows when sorted. With a windowed feed, row count and values come from the feed, the
 * row-change signals of the set are ignored, and the feed drives the resets and insertions itself.
 * Field positions are resolved again at each reset of the set, because data() relies on them.
 */
#include "data/RecordsetModel.h"

#include "data/Recordset.h"
#include "data/TextOrder.h"

#include <algorithm>

namespace qm {

RecordsetModel::RecordsetModel(QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void RecordsetModel::setRecordset(Recordset* rs)
{
    // Everything up to the matching end call sits inside one reset, so views never see the new set
    // combined with the old order or field positions.
    beginResetModel();
    // The links of the previous set must go first; otherwise its later signals would still
    // announce row changes here for rows no longer shown.
    for (const auto& link : m_links)
        disconnect(link);
    m_links.clear();
    m_rs = rs;
    dropOrder();
    resolveFields();
    if (rs) {
        // The set announces each change before making it: begin there, end after.
        m_links << connect(rs, &Recordset::aboutToReset, this, [this] {
            if (!windowed())
                beginResetModel();
        });
        m_links << connect(rs, &Recordset::reset, this, [this] {
            if (windowed()) {
                // The set holds the current row only; its fields name every row's.
                const QList<int> before = m_fieldIndex;
                resolveFields();
                // Rows themselves are reported by the feed, so a repaint is needed only if the
                // fields now sit at other positions and the cells would read different values.
                if (m_fieldIndex != before && rowCount() > 0 && columnCount() > 0)
                    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
                return;
            }
            // Read before dropOrder(), which sets the sort column back to -1. The signal goes out
            // after the reset has ended, so receivers may query the model.
            const bool wasSorted = m_sortColumn >= 0;
            dropOrder();
            resolveFields();
            endResetModel();
            if (wasSorted)
                emit sortCleared();
        });
        m_links << connect(rs, &Recordset::rowAboutToBeInserted, this, [this](int row) {
            if (windowed())
                return;
            // While sorted, a new row shows at the end.
            m_pendingRow = row;
            const int at = m_order.empty() ? row : int(m_order.size());
            beginInsertRows({}, at, at);
        });
        m_links << connect(rs, &Recordset::rowInserted, this, [this] {
            if (windowed())
                return;
            if (!m_order.empty()) {
                // Set rows at or after the new one have moved down by one. With order {2,0,1} and
                // a new set row 1, the loop gives {3,0,2} and the append {3,0,2,1}, which matches
                // the end position announced beforehand.
                for (int& r : m_order)
                    if (r >= m_pendingRow)
                        ++r;
                m_order.push_back(m_pendingRow);
                m_inverse.assign(m_order.size(), -1);
                for (size_t i = 0; i < m_order.size(); ++i)
                    m_inverse[size_t(m_order[i])] = int(i);
            }
            endInsertRows();
        });
        m_links << connect(rs, &Recordset::rowAboutToBeRemoved, this, [this](int row) {
            if (windowed())
                return;
            m_pendingRow = row;
            // Looked up while the mapping still contains the row; the same lookup is repeated once
            // the set has removed it, as the vectors are unchanged until then.
            const int at = modelRow(row);
            beginRemoveRows({}, at, at);
        });
        m_links << connect(rs, &Recordset::rowRemoved, this, [this] {
            if (windowed())
                return;
            if (!m_order.empty()) {
                // The erase has to come before the renumbering, since modelRow() still answers
                // with the old numbers. Removing set row 0 from order {2,0,1} erases model row 1,
                // leaving {2,1}, which is then closed up to {1,0}.
                m_order.erase(m_order.begin() + modelRow(m_pendingRow));
                for (int& r : m_order)
                    if (r > m_pendingRow)
                        --r;
                m_inverse.assign(m_order.size(), -1);
                for (size_t i = 0; i < m_order.size(); ++i)
                    m_inverse[size_t(m_order[i])] = int(i);
            }
            endRemoveRows();
        });
        m_links << connect(rs, &Recordset::rowsAboutToBeAppended, this, [this](int first, int last) {
            if (!windowed())
                beginInsertRows({}, first, last);
        });
        m_links << connect(rs, &Recordset::rowsAppended, this, [this] {
            if (windowed())
                return;
            // Appended rows come last in either order.
            if (!m_order.empty()) {
                // The order already covers set rows 0 to size-1, so each further row gets the same
                // number on both sides: with 3 rows ordered and 5 in the set, rows 3 and 4 map to
                // themselves.
                for (int r = int(m_order.size()); r < m_rs->recordCount(); ++r) {
                    m_order.push_back(r);
                    m_inverse.push_back(r);
                }
            }
            endInsertRows();
        });
        m_links << connect(rs, &Recordset::rowChanged, this, [this](int row) {
            if (windowed())
                return;
            const int at = modelRow(row);
            // The changed row is repainted where it stands; a new value in the sorted column does
            // not move it.
            if (at >= 0 && at < rowCount() && columnCount() > 0)
                emit dataChanged(index(at, 0), index(at, columnCount() - 1));
        });
        m_links << connect(rs, &QObject::destroyed, this, [this] { setRecordset(nullptr); });
    }
    endResetModel();
}

void RecordsetModel::resolveFields()
{
    m_fieldIndex.clear();
    // Kept parallel to the columns: one entry each, -1 when the set is closed or lacks the field,
    // which data() shows as empty text.
    for (const GridColumn& c : m_columns)
        m_fieldIndex.append(m_rs && m_rs->isOpen() ? m_rs->fieldIndex(c.field) : -1);
}

int RecordsetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return windowed() ? m_feed->rows() : m_rs->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordsetModel::data(const QModelIndex& index, int role) const
{
    // The tooltip is the whole text, for values wider than their column.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() || !m_rs ||
        index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int field = m_fieldIndex.value(index.column(), -1);
    if (field < 0)
        return QString();
    const auto& format = m_columns.at(index.column()).format;
    // Without a format the text comes straight from the set's storage.
    if (windowed() && !format)
        return m_feed->textAt(index.row(), field);
    // Used only when the set holds all rows: a windowed feed without a format has returned above,
    // and one with a format is read by the model row below.
    const int row = setRow(index.row());
    if (!format)
        return m_rs->textAt(row, field);
    const QVariant v = windowed() ? m_feed->valueAt(index.row(), field) : m_rs->valueAt(row, field);
    // Format functions therefore never receive a null value.
    if (!v.isValid() || v.isNull())
        return QString();
    return format(v);
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return m_columns.at(section).caption;
    // A first click on a header orders upwards.
    if (orientation == Qt::Horizontal && role == Qt::InitialSortOrderRole && m_feed)
        return int(Qt::AscendingOrder);
    // The narrow column left of the rows only marks the current row: a row number
    // there would be cut off from the hundredth row on.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return {};
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool RecordsetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_feed && m_rs && m_rs->isOpen() && m_feed->canFetchMore();
}

void RecordsetModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        m_feed->fetchMore();
}

void RecordsetModel::sort(int column, Qt::SortOrder order)
{
    // Without a feed a view's sort request does nothing; rows held in the set are ordered through
    // sortByColumn().
    if (!m_feed)
        return;
    m_feed->sortBy(column >= 0 && column < columnCount() ? m_columns.at(column).field : QString(), order);
}

void RecordsetModel::dropOrder()
{
    m_sortColumn = -1;
    m_sortOrder = Qt::AscendingOrder;
    m_order.clear();
    m_inverse.clear();
}

void RecordsetModel::setFeed(RowFeed* feed)
{
    beginResetModel();
    // Empty callbacks detach the old feed, so it can no longer begin or end changes on this model.
    if (m_feed)
        m_feed->watch({});
    m_feed = feed;
    if (m_feed)
        m_feed->watch({[this] { beginResetModel(); }, [this] { endResetModel(); },
                       [this](int first, int last) { beginInsertRows({}, first, last); }, [this] { endInsertRows(); }});
    endResetModel();
}

void RecordsetModel::setCurrentRow(int modelRow)
{
    if (windowed())
        m_feed->setCurrentRow(modelRow);
    else if (m_rs && m_rs->isOpen())
        m_rs->setCurrentRow(setRow(modelRow));
}

int RecordsetModel::setRow(int modelRow) const
{
    // The set holds just the current row, at position 0. If the feed's current row is 250, model
    // row 250 gives 0 and any other gives -1; modelRow() does the reverse, turning 0 into 250.
    if (windowed())
        return modelRow == m_feed->currentRow() && m_rs && m_rs->recordCount() > 0 ? 0 : -1;
    if (m_order.empty())
        return modelRow;
    return modelRow >= 0 && size_t(modelRow) < m_order.size() ? m_order[size_t(modelRow)] : -1;
}

int RecordsetModel::modelRow(int setRow) const
{
    if (windowed())
        return setRow == 0 && m_rs && m_rs->recordCount() > 0 ? m_feed->currentRow() : -1;
    if (m_order.empty())
        return setRow;
    return setRow >= 0 && size_t(setRow) < m_inverse.size() ? m_inverse[size_t(setRow)] : -1;
}

void RecordsetModel::sortByColumn(int column, Qt::SortOrder order)
{
    const int field = m_fieldIndex.value(column, -1);
    // The new order is published as a full reset, so selections and model indexes that views hold
    // do not survive it.
    beginResetModel();
    // For column -1, or one whose field is missing, this is the whole effect: the set's own order
    // shows again.
    dropOrder();
    const int n = rowCount();
    if (column >= 0 && field >= 0 && n > 0) {
        // One key per row: empty values, then numbers by value, then texts by sort key.
        struct Key
        {
            int kind = 0;
            double number = 0;
            QByteArray text;
        };
        // Indexed by set row and built once, so the comparisons neither read the set nor compute
        // text keys again.
        std::vector<Key> keys;
        keys.resize(size_t(n));
        for (int r = 0; r < n; ++r) {
            const QVariant v = m_rs->valueAt(r, field);
            Key& k = keys[size_t(r)];
            if (!v.isValid() || v.isNull()) {
                k.kind = 0;
                continue;
            }
            if (isNumberValue(v)) {
                k.kind = 1;
                k.number = v.toDouble();
            } else {
                const QString text = m_rs->textAt(r, field);
                k.kind = text.isEmpty() ? 0 : 2;
                k.text = textSortKey(text);
            }
        }
        const auto less = [&keys](int a, int b) {
            const Key& x = keys[size_t(a)];
            const Key& y = keys[size_t(b)];
            // Kinds are compared first, so a column may mix them: "b", 12, null and 3 sort upwards
            // as null, 3, 12, "b".
            if (x.kind != y.kind)
                return x.kind < y.kind;
            if (x.kind == 1)
                return x.number < y.number;
            return x.text < y.text;
        };
        // Starts as the set's own order, which the stable sort keeps among ties. Descending swaps
        // the arguments instead of reversing the result: values 5, 7, 5 give {0,2,1} upwards and
        // {1,0,2} downwards, while a reversal would give {1,2,0}.
        m_order.resize(size_t(n));
        for (int r = 0; r < n; ++r)
            m_order[size_t(r)] = r;
        // Equal values keep the set's order in both directions.
        if (order == Qt::AscendingOrder)
            std::stable_sort(m_order.begin(), m_order.end(), less);
        else
            std::stable_sort(m_order.begin(), m_order.end(), [&less](int a, int b) { return less(b, a); });
        m_inverse.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i)
            m_inverse[size_t(m_order[size_t(i)])] = i;
        m_sortColumn = column;
        m_sortOrder = order;
    }
    endResetModel();
}

// Decides by the stored type, not the content: a text "12" is not a number and sorts among the
// texts, after all numbers.
bool isNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace qm
