/*
 * Thins out progress calls before they reach an optional sink, and remembers the sink's request to
 * stop.
 */
#include "data/Progress.h"

#include "data/Error.h"

#include <algorithm>

namespace qm {

Progress::Progress(ProgressSink* sink, const QString& label, qint64 total, qint64 step)
    : m_sink(sink), m_total(total), m_step(std::max<qint64>(step, 1))
{
    if (m_sink)
        m_sink->begin(label, total);
}

Progress::~Progress()
{
    if (m_sink)
        m_sink->end();
}

bool Progress::advance(qint64 done)
{
    if (m_cancelled)
        return false;
    if (!m_sink || (done < m_nextReport && done < m_total))
        return true;
    // Counted from `done`, not the old mark: with step 100, a report at 130 sets the next to 230.
    m_nextReport = done + m_step;
    m_cancelled = !m_sink->advance(done);
    return !m_cancelled;
}

void Progress::advanceOrCancel(qint64 done)
{
    if (!advance(done))
        throw Cancelled();
}

} // namespace qm
