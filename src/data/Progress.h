#pragma once

#include <QString>

namespace qm {

// Where long work (a copy, an export, an import) says how far it has come and hears
// that the user wants it stopped. A window hands its progress dialog, a test its
// own recorder; no sink at all means nobody watches.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    // Work of `total` units (bytes, rows, pages) begins.
    virtual void begin(const QString& label, qint64 total) = 0;
    // `done` units are done; false when the user asked to stop.
    virtual bool advance(qint64 done) = 0;
    // The work ended (completed, stopped or failed).
    virtual void end() = 0;
};

// The progress of one piece of work, from construction to destruction, told to a
// sink (or to nobody). advance() may be called for every small step: the sink hears
// of it about once per `step` units (and at the end), so the cost stays small.
class Progress final
{
public:
    Progress(ProgressSink* sink, const QString& label, qint64 total, qint64 step = kByteStep);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // False once the user has asked to stop.
    bool advance(qint64 done);
    // The same, raising qm::Cancelled once the user has asked to stop.
    void advanceOrCancel(qint64 done);

    static constexpr qint64 kByteStep = qint64(1024) * 1024;

private:
    ProgressSink* m_sink;
    qint64 m_total;
    qint64 m_step;
    qint64 m_nextReport = 0;
    bool m_cancelled = false;
};

} // namespace qm
