#pragma once

#include "data/RecordsetModel.h"

#include <functional>

class QWidget;

namespace qm {
class PagedQuery;
} // namespace qm

namespace qm::ui {

// A grid's way to a PagedQuery through its window: reading more rows and ordering
// them anew run under guard, so that a failure is reported like any other; `moved`
// runs when a new order leaves another row current.
class PagedFeed final : public RowFeed
{
public:
    PagedFeed(QWidget* window, PagedQuery& pages, std::function<void()> moved = {});

    bool canFetchMore() const override;
    void fetchMore() override;
    void sortBy(const QString& field, Qt::SortOrder order) override;
    bool windowed() const override;
    int rows() override;
    // A row that cannot be read shows empty; the failure is reported once, after the paint.
    QVariant valueAt(int row, int field) override;
    QString textAt(int row, int field) override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    void watch(Events events) override;
    void holdReads(bool on) override;

private:
    template <typename Read> auto reading(Read&& read) -> decltype(read());

    QWidget* m_window;
    PagedQuery& m_pages;
    std::function<void()> m_moved;
    bool m_failed = false; // a read failed and its report is still to come
};

} // namespace qm::ui
