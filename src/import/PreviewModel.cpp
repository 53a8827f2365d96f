/*
 * Presents a Preview as a flat table without copying its rows. The model holds a plain pointer to
 * the preview, which its owner must keep alive until setPreview gives another or null. m_shown
 * translates grid rows to preview rows; chooseRows rebuilds it inside a model reset whenever the
 * preview or the filter changes. The cell texts come from text(), which data() shortens for
 * display and gives whole as the tooltip.
 */
#include "import/PreviewModel.h"

#include <QBrush>
#include <QColor>

namespace qm::importing {

namespace {

// Longer texts are shortened in the grid (the tooltip holds them whole).
constexpr int kShownLength = 200;

} // namespace

PreviewModel::PreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void PreviewModel::setPreview(const Preview* preview)
{
    beginResetModel();
    m_preview = preview;
    m_written = false;
    chooseRows();
    endResetModel();
}

void PreviewModel::setFaultyOnly(bool faultyOnly)
{
    // A reset costs the view its selection, so none is made when nothing changes.
    if (faultyOnly == m_faultyOnly)
        return;
    beginResetModel();
    m_faultyOnly = faultyOnly;
    chooseRows();
    endResetModel();
}

void PreviewModel::chooseRows()
{
    // With five rows of which the second and fourth are faulty, the filter leaves {1, 3}; without
    // it the list is 0 to 4.
    m_shown.clear();
    if (!m_preview)
        return;
    m_shown.reserve(m_preview->rows.size());
    for (int r = 0; r < m_preview->rows.size(); ++r)
        if (!m_faultyOnly || m_preview->rows[r].status() == RowStatus::Faulty)
            m_shown << r;
}

void PreviewModel::setWritten(bool written)
{
    m_written = written;
    // The flag affects the status texts alone, so that column is all that needs repainting. An
    // empty grid has no last row to name.
    if (rowCount() > 0)
        emit dataChanged(index(0, kStatusColumn), index(rowCount() - 1, kStatusColumn));
}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children, hence 0 for a valid parent.
    return parent.isValid() || !m_preview ? 0 : int(m_shown.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kFirstValueColumn + kColumnCount;
}

QString PreviewModel::text(const StudentRow& row, int column) const
{
    switch (column) {
    case kLineColumn:
        return QString::number(row.line);
    case kStatusColumn:
        // Rows with a warning were written too, so they also read as imported.
        return m_written && row.status() != RowStatus::Faulty ? QStringLiteral("已导入") : row.statusText();
    case kProblemColumn:
        return row.problemText();
    default:
        break;
    }
    const int value = column - kFirstValueColumn;
    // The path is shown when a class was found, including one taken from the tree for a blank
    // cell. Otherwise the user sees the file's own text, even if it named a node that has classes
    // below it.
    if (value == kClassColumn)
        return row.classPath.isEmpty() || row.classId.isEmpty() ? row.source[kClassColumn] : row.classPath;
    return row.source[value];
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_preview || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // The grid row goes through m_shown: with {1, 3}, grid row 1 is preview row 3.
    const StudentRow& row = m_preview->rows[m_shown[index.row()]];
    switch (role) {
    case Qt::DisplayRole: {
        const QString t = text(row, index.column());
        return t.size() > kShownLength ? t.left(kShownLength) + QStringLiteral("…") : t;
    }
    case Qt::ToolTipRole:
        return text(row, index.column());
    case Qt::BackgroundRole:
        if (row.status() == RowStatus::Faulty)
            return QBrush(QColor(255, 220, 220));
        if (row.status() == RowStatus::Warning)
            return QBrush(QColor(255, 245, 200));
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == kLineColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Numbers rows by their place in the preview, so gaps appear while filtered; the line in the
    // file is a column of its own.
    if (orientation == Qt::Vertical)
        return section < int(m_shown.size()) ? QVariant(m_shown[section] + 1) : QVariant();
    switch (section) {
    case kLineColumn:
        return QStringLiteral("行号");
    case kStatusColumn:
        return QStringLiteral("状态");
    case kProblemColumn:
        return QStringLiteral("问题");
    default:
        break;
    }
    return section - kFirstValueColumn < kColumnCount ? QVariant(caption(section - kFirstValueColumn)) : QVariant();
}

} // namespace qm::importing
