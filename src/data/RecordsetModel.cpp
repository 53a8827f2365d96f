#include "data/RecordsetModel.h"

#include "data/Recordset.h"

namespace qm {

RecordsetModel::RecordsetModel(QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_columns(std::move(columns))
{
}

void RecordsetModel::setRecordset(Recordset* rs)
{
    beginResetModel();
    for (const auto& link : m_links)
        disconnect(link);
    m_links.clear();
    m_rs = rs;
    resolveFields();
    if (rs) {
        // The set announces each change before making it: begin there, end after.
        m_links << connect(rs, &Recordset::aboutToReset, this, [this] { beginResetModel(); });
        m_links << connect(rs, &Recordset::reset, this, [this] {
            resolveFields();
            endResetModel();
        });
        m_links << connect(rs, &Recordset::rowAboutToBeInserted, this,
                           [this](int row) { beginInsertRows({}, row, row); });
        m_links << connect(rs, &Recordset::rowInserted, this, [this] { endInsertRows(); });
        m_links << connect(rs, &Recordset::rowAboutToBeRemoved, this,
                           [this](int row) { beginRemoveRows({}, row, row); });
        m_links << connect(rs, &Recordset::rowRemoved, this, [this] { endRemoveRows(); });
        m_links << connect(rs, &Recordset::rowsAboutToBeAppended, this,
                           [this](int first, int last) { beginInsertRows({}, first, last); });
        m_links << connect(rs, &Recordset::rowsAppended, this, [this] { endInsertRows(); });
        m_links << connect(rs, &Recordset::rowChanged, this, [this](int row) {
            if (row >= 0 && row < rowCount() && columnCount() > 0)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
        m_links << connect(rs, &QObject::destroyed, this, [this] { setRecordset(nullptr); });
    }
    endResetModel();
}

void RecordsetModel::resolveFields()
{
    m_fieldIndex.clear();
    for (const GridColumn& c : m_columns)
        m_fieldIndex.append(m_rs && m_rs->isOpen() ? m_rs->fieldIndex(c.field) : -1);
}

int RecordsetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_rs || !m_rs->isOpen())
        return 0;
    return m_rs->recordCount();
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
    if (!format)
        return m_rs->textAt(index.row(), field);
    const QVariant v = m_rs->valueAt(index.row(), field);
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
    if (!m_feed)
        return;
    m_feed->sortBy(column >= 0 && column < columnCount() ? m_columns.at(column).field : QString(), order);
}

} // namespace qm
