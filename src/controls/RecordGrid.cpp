#include "controls/RecordGrid.h"

#include "controls/Twips.h"
#include "data/Recordset.h"

#include <QHeaderView>

namespace qm::ui {

RecordGrid::RecordGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(18);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // The user may widen a column to read a long value.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setSortable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RecordGrid::sortByHeader);
}

void RecordGrid::setSortable(bool on)
{
    m_sortable = on;
    horizontalHeader()->setSectionsClickable(on);
    horizontalHeader()->setSortIndicatorShown(on);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void RecordGrid::sortByHeader(int column)
{
    if (!m_sortable || !m_model)
        return;
    const Qt::SortOrder order = m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_modelChanging = true;
    m_model->sortByColumn(column, order);
    m_modelChanging = false;
    horizontalHeader()->setSortIndicator(column, order);
    // The set's current row is the same record: select it where it now shows.
    Recordset* rs = recordset();
    followRecordset(rs && rs->isOpen() ? rs->currentRow() : -1);
}

void RecordGrid::setColumns(const QList<GridColumn>& columns)
{
    Recordset* rs = recordset();
    delete m_model;
    m_model = new RecordsetModel(columns, this);
    setModel(m_model);
    for (int i = 0; i < columns.size(); ++i)
        setColumnWidth(i, twips(columns.at(i).widthTwips));
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { followSelection(current); });
    connect(m_model, &RecordsetModel::sortCleared, this,
            [this] { horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });
    if (rs)
        bind(rs);
}

void RecordGrid::bind(Recordset* rs)
{
    if (!m_model)
        setColumns({});
    for (const auto& link : m_links)
        disconnect(link);
    m_links.clear();
    // While rows come and go the view moves its own current row; the result set is
    // the one that decides, and it says so right after the change. The holds are
    // connected before the model's handlers and the releases after them.
    const auto hold = [this] { m_modelChanging = true; };
    const auto release = [this] { m_modelChanging = false; };
    if (rs) {
        m_links << connect(rs, &Recordset::aboutToReset, this, hold);
        m_links << connect(rs, &Recordset::rowAboutToBeInserted, this, hold);
        m_links << connect(rs, &Recordset::rowAboutToBeRemoved, this, hold);
        m_links << connect(rs, &Recordset::rowsAboutToBeAppended, this, hold);
    }
    m_model->setRecordset(rs);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    if (rs) {
        m_links << connect(rs, &Recordset::reset, this, release);
        m_links << connect(rs, &Recordset::rowInserted, this, release);
        m_links << connect(rs, &Recordset::rowRemoved, this, release);
        m_links << connect(rs, &Recordset::rowsAppended, this, release);
        m_links << connect(rs, &Recordset::currentRowChanged, this, &RecordGrid::followRecordset);
        followRecordset(rs->isOpen() ? rs->currentRow() : -1);
    }
}

void RecordGrid::followRecordset(int row)
{
    if (m_syncing)
        return;
    m_syncing = true;
    const int shown = m_model->modelRow(row);
    if (shown >= 0 && shown < m_model->rowCount()) {
        const QModelIndex index = m_model->index(shown, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    } else {
        selectionModel()->clearSelection();
    }
    m_syncing = false;
}

void RecordGrid::followSelection(const QModelIndex& current)
{
    Recordset* rs = recordset();
    if (m_syncing || m_modelChanging || !rs || !rs->isOpen() || !current.isValid())
        return;
    m_syncing = true;
    rs->setCurrentRow(m_model->setRow(current.row()));
    m_syncing = false;
}

} // namespace qm::ui
