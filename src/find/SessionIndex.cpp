/*
 * Session events only mark the shared index stale; the reading waits for the next index() call.
 */
#include "find/SessionIndex.h"

#include "domain/Session.h"

namespace qm::find {

SessionIndex::SessionIndex()
{
    qm::session::Events& events = qm::session::events();
    connect(&events, &qm::session::Events::studentsChanged, this, &SessionIndex::markStale);
    connect(&events, &qm::session::Events::studentsImported, this, &SessionIndex::markStale);
    connect(&events, &qm::session::Events::loggedIn, this, &SessionIndex::markStale);
}

SessionIndex& SessionIndex::instance()
{
    static SessionIndex index;
    return index;
}

const StudentIndex& SessionIndex::index()
{
    if (isStale()) {
        // Loading goes into a local index: if it throws, m_index keeps its content and stays
        // stale, so the next call tries again.
        StudentIndex fresh;
        fresh.load(qm::session::Conn());
        m_index = std::move(fresh);
        m_stale = false;
        m_built.start();
    }
    return m_index;
}

} // namespace qm::find
