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

private:
    QWidget* m_window;
    PagedQuery& m_pages;
    std::function<void()> m_moved;
};

} // namespace qm::ui
