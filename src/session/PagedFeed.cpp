/*
 * Passes a grid's requests on to a PagedQuery. Fetching, sorting and changing the current row run
 * under guard, so a failure there is reported at once and the call simply returns. Cell reads go
 * through reading instead, which answers a failure with an empty value and queues one report for
 * the event loop.
 */
#include "session/PagedFeed.h"

#include "data/Error.h"
#include "data/PagedQuery.h"
#include "session/Guard.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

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
    // The key is kept rather than the row number, because after sorting the same number can stand
    // for another record.
    const QVariant before = m_pages.currentKey();
    guard(m_window, [&] {
        m_pages.sortBy(field, order);
        // Runs inside the guard, so an exception from the callback is reported too.
        if (m_moved && m_pages.currentKey() != before)
            m_moved();
    });
}

bool PagedFeed::windowed() const
{
    return m_pages.windowed();
}

int PagedFeed::rows()
{
    return m_pages.rows();
}

template <typename Read> auto PagedFeed::reading(Read&& read) -> decltype(read())
{
    // Rows are read while the view paints: no box can show there, so the failure
    // is kept and shown once the paint is over.
    try {
        return read();
    } catch (const std::exception& e) {
        // If twenty cells fail in one paint, only the first queues a report.
        if (!m_failed) {
            m_failed = true;
            const qm::Error error = [&] {
                if (const auto* known = dynamic_cast<const qm::Error*>(&e))
                    return *known;
                return qm::Error(qm::ErrorCode::Unexpected, QString::fromUtf8(e.what()));
            }();
            // A zero timer fires once control is back in the event loop. The error is captured by
            // value because the caught exception is gone by then.
            QTimer::singleShot(0, m_window, [this, error, window = QPointer<QWidget>(m_window)] {
                if (!window)
                    return;
                showError(window, error);
                // Cleared only after showError returns, so reads failing in the meantime queue no
                // second report.
                m_failed = false;
            });
        }
        return {};
    }
}

QVariant PagedFeed::valueAt(int row, int field)
{
    return reading([&] { return m_pages.valueAt(row, field); });
}

QString PagedFeed::textAt(int row, int field)
{
    return reading([&] { return m_pages.textAt(row, field); });
}

int PagedFeed::currentRow() const
{
    return m_pages.currentRow();
}

void PagedFeed::setCurrentRow(int row)
{
    guard(m_window, [&] { m_pages.setCurrentRow(row); });
}

void PagedFeed::watch(Events events)
{
    m_pages.watch(std::move(events));
}

void PagedFeed::holdReads(bool on)
{
    m_pages.holdReads(on);
}

} // namespace qm::ui
