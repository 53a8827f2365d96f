#include "controls/RecordGrid.h"

#include "controls/Twips.h"
#include "data/Recordset.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace qm::ui {

namespace {

// Numbers (counts, scores, totals) stand right-aligned, texts left.
class NumberAlignment final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = RecordGrid::alignmentFor(index.data(Qt::DisplayRole));
    }
};

} // namespace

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
    setItemDelegate(new NumberAlignment(this));
    setSortable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RecordGrid::sortByHeader);
    // A windowed feed reads no rows while the thumb is dragged, only where it is let go.
    const auto holdReads = [this](bool on) {
        if (m_model && m_model->feed() && m_model->feed()->windowed()) {
            m_model->feed()->holdReads(on);
            if (!on)
                viewport()->update();
        }
    };
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [holdReads] { holdReads(true); });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [holdReads] { holdReads(false); });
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
    m_designedWidths.clear();
    for (int i = 0; i < columns.size(); ++i) {
        m_designedWidths << twips(columns.at(i).widthTwips);
        setColumnWidth(i, m_designedWidths.last());
    }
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
        // A windowed feed reads the current row into the set alone: the rows stay.
        m_links << connect(rs, &Recordset::reset, this, [this] {
            if (!m_model->feed() || !m_model->feed()->windowed())
                fitColumns();
        });
        m_links << connect(rs, &Recordset::rowInserted, this, release);
        m_links << connect(rs, &Recordset::rowRemoved, this, release);
        m_links << connect(rs, &Recordset::rowsAppended, this, release);
        m_links << connect(rs, &Recordset::currentRowChanged, this, &RecordGrid::followRecordset);
        followRecordset(rs->isOpen() ? rs->currentRow() : -1);
    }
    fitColumns();
}

Qt::Alignment RecordGrid::alignmentFor(const QVariant& value)
{
    return (qm::isNumberValue(value) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void RecordGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // The rows on screen are known once the grid has its size.
    fitColumns();
}

void RecordGrid::fitColumns()
{
    if (!m_model)
        return;
    for (int i = 0; i < m_designedWidths.size() && i < m_model->columnCount(); ++i) {
        // sizeHintForColumn measures the rows on screen only, so a large set costs no more.
        const int need = qMax(horizontalHeader()->sectionSizeHint(i), sizeHintForColumn(i));
        setColumnWidth(i, qMax(m_designedWidths.at(i), need));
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
    m_model->setCurrentRow(current.row());
    m_syncing = false;
}

} // namespace qm::ui
