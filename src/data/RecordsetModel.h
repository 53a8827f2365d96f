#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

#include "data/Recordset.h"

#include <functional>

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

// Shows a result set's rows through fixed columns; follows the set's row
// insertions, removals and changes at once. Read-only.
class RecordsetModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RecordsetModel(QList<GridColumn> columns, QObject* parent = nullptr);

    void setRecordset(Recordset* rs);
    Recordset* recordset() const { return m_rs; }
    const QList<GridColumn>& columns() const { return m_columns; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void resolveFields();

    QList<GridColumn> m_columns;
    QList<int> m_fieldIndex;
    QPointer<Recordset> m_rs;
    QList<QMetaObject::Connection> m_links;
};

} // namespace qm
