#pragma once

#include "find/StudentIndex.h"

#include <QElapsedTimer>
#include <QObject>

namespace qm::find {

// The quick-find index of the session's connection. It is built in memory when
// first asked for and again on the next request after the session told of changed
// students (domain/Session.h's events), or once it is older than maxAge(), so that
// what other users changed on other machines shows too: reading 100 000 students
// takes well under a second, and the index needs no table, so the schema stays as
// it is.
class SessionIndex final : public QObject
{
    Q_OBJECT

public:
    static SessionIndex& instance();

    // The current index, read from Conn() first when it is stale. Raises qm::Error.
    const StudentIndex& index();
    bool isStale() const { return m_stale || (m_maxAge >= 0 && m_built.hasExpired(m_maxAge)); }
    void markStale() { m_stale = true; }
    // How long, in milliseconds, an index serves before it is read again (a minute;
    // negative: until the session tells of a change).
    qint64 maxAge() const { return m_maxAge; }
    void setMaxAge(qint64 milliseconds) { m_maxAge = milliseconds; }

private:
    SessionIndex();

    StudentIndex m_index;
    bool m_stale = true;
    QElapsedTimer m_built;
    qint64 m_maxAge = qint64(60) * 1000;
};

} // namespace qm::find
