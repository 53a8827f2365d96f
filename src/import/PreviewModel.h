#pragma once

#include "import/StudentCheck.h"

#include <QAbstractTableModel>

namespace qm::importing {

// The checked rows as a grid: 行号, 状态, 问题, then the file's values under the
// card's captions and 班级 (the class found, or the cell as written). Faulty rows
// are tinted red, rows with a warning yellow; a cell's tooltip holds its whole text.
// With faulty-only set the grid holds only the faulty rows (in one reset, so the
// view lays out the shown rows once rather than once for each row it hides).
class PreviewModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kLineColumn = 0, kStatusColumn = 1, kProblemColumn = 2, kFirstValueColumn = 3;

    explicit PreviewModel(QObject* parent = nullptr);

    void setPreview(const Preview* preview);
    // After the write: the rows that were written read 已导入.
    void setWritten(bool written);
    void setFaultyOnly(bool faultyOnly);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString text(const StudentRow& row, int column) const;
    void chooseRows();

    const Preview* m_preview = nullptr;
    bool m_written = false;
    bool m_faultyOnly = false;
    QList<int> m_shown; // the preview's rows in the grid, by index; all of them unless faulty-only
};

} // namespace qm::importing
