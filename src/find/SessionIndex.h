#pragma once

#include "find/StudentIndex.h"

#include <QObject>

namespace qm::find {

// The quick-find index of the session's connection. It is built in memory when
// first asked for and again on the next request after the session told of changed
// students (domain/Session.h's events): reading 100 000 students takes well under a
// second, and the index needs no table, so the schema stays as it is.
class SessionIndex final : public QObject
{
    Q_OBJECT

public:
    static SessionIndex& instance();

    // The current index, read from Conn() first when it is stale. Raises qm::Error.
    const StudentIndex& index();
    bool isStale() const { return m_stale; }
    void markStale() { m_stale = true; }

private:
    SessionIndex();

    StudentIndex m_index;
    bool m_stale = true;
};

} // namespace qm::find
