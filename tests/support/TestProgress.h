#pragma once

#include "data/Error.h"
#include "data/Progress.h"

#include <QList>
#include <QString>

namespace qmtest {

// Records each piece of long work handed to it and cancels it once `cancelAt` units
// are done, or fails it there (as a full disk or a lost connection would) with
// `failAt` (neither by default).
class RecordedProgress : public qm::ProgressSink
{
public:
    void begin(const QString& label, qint64 total) override { m_begun.append({label, total}); }
    bool advance(qint64 done) override
    {
        m_lastDone = done;
        if (m_failAt >= 0 && done >= m_failAt)
            throw qm::Error(qm::ErrorCode::FileWriteFailed, QStringLiteral("failed on purpose"));
        return m_cancelAt < 0 || done < m_cancelAt;
    }
    void end() override { ++m_ended; }

    void cancelAt(qint64 done) { m_cancelAt = done; }
    void failAt(qint64 done) { m_failAt = done; }
    struct Begun
    {
        QString label;
        qint64 total;
    };
    const QList<Begun>& begun() const { return m_begun; }
    int ended() const { return m_ended; }
    qint64 lastDone() const { return m_lastDone; }

private:
    QList<Begun> m_begun;
    int m_ended = 0;
    qint64 m_cancelAt = -1;
    qint64 m_failAt = -1;
    qint64 m_lastDone = 0;
};

} // namespace qmtest
