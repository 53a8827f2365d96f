#pragma once

#include "data/RecordsetModel.h"

#include <QTableView>

namespace qm {
class Recordset;
}

namespace qm::ui {

// A read-only grid bound to a result set through fixed columns (caption, field,
// width in twips). Selecting a grid row makes it the set's current row, and moving
// the set's current row selects the grid row, so edits and deletes act on what
// the user sees selected. Changes to the set show at once. A click on a column's
// header shows the rows ordered by it, a second click reverses the order (see
// RecordsetModel::sortByColumn); reading the set again brings its own order back.
class RecordGrid final : public QTableView
{
    Q_OBJECT

public:
    explicit RecordGrid(QWidget* parent = nullptr);

    void setColumns(const QList<GridColumn>& columns);
    void bind(Recordset* rs);
    Recordset* recordset() const { return m_model ? m_model->recordset() : nullptr; }
    RecordsetModel* recordsetModel() const { return m_model; }
    // Whether a header click sorts (on by default).
    void setSortable(bool on);
    // As a click on the header of `column` does.
    void sortByHeader(int column);

    // Widens every column that is narrower than its header or than a value in the
    // rows on screen; the designed widths are the least. Runs whenever the set is
    // bound or refilled; the user may still widen or narrow a column by hand.
    void fitColumns();

    // How a cell's value stands: numbers right-aligned, everything else left.
    static Qt::Alignment alignmentFor(const QVariant& value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followRecordset(int row);
    void followSelection(const QModelIndex& current);

    RecordsetModel* m_model = nullptr;
    QList<int> m_designedWidths; // in pixels
    QList<QMetaObject::Connection> m_links;
    bool m_syncing = false;
    bool m_modelChanging = false;
    bool m_sortable = true;
};

} // namespace qm::ui
