#include "session/PagedFeed.h"

#include "data/PagedQuery.h"
#include "session/Guard.h"

namespace qm::ui {

PagedFeed::PagedFeed(QWidget* window, PagedQuery& pages, std::function<void()> moved)
    : m_window(window), m_pages(pages), m_moved(std::move(moved))
{
}

bool PagedFeed::canFetchMore() const
{
    return m_pages.canFetchMore();
}

void PagedFeed::fetchMore()
{
    guard(m_window, [this] { m_pages.fetchMore(); });
}

void PagedFeed::sortBy(const QString& field, Qt::SortOrder order)
{
    if (!m_pages.isOpen())
        return;
    const QVariant before = m_pages.currentKey();
    guard(m_window, [&] {
        m_pages.sortBy(field, order);
        if (m_moved && m_pages.currentKey() != before)
            m_moved();
    });
}

} // namespace qm::ui
