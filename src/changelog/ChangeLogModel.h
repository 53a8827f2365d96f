#pragma once

#include "changelog/ChangeLogStore.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>

// The entries of the change log as a grid reads them: a page at first and the next
// one each time the view scrolls to the end, newest first. The pages come from
// `fetch` (the store's keyset read); the model holds no SQL.
class ChangeLogModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Fetch = std::function<QList<qm::ChangeLogRow>(std::optional<qint64> olderThan, int limit)>;

    static constexpr int kPageSize = 200;

    explicit ChangeLogModel(QObject* parent = nullptr);

    // Starts over with `fetch`, reading its first page.
    void reset(Fetch fetch);

    const qm::ChangeLogRow* entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    Fetch m_fetch;
    QList<qm::ChangeLogRow> m_rows;
    bool m_complete = true;
};

// What the window shows for a table name, a column of a table (its caption in the
// windows, else its name) and an action.
QString tableCaption(const QString& table);
QString fieldCaptionOrName(const QString& table, const QString& column);
QString actionCaption(const QString& action);
