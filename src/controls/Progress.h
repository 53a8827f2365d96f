#pragma once

#include <QString>

#include "controls/Seam.h"

class QWidget;

namespace qm::ui {

// Shows how far a long piece of work has come, and lets the user cancel it. The
// real one is a modal progress dialog that appears only when the work lasts more
// than a moment; a test installs its own through ProgressSeam to cancel at a
// chosen point without a human.
class ProgressPresenter
{
public:
    virtual ~ProgressPresenter() = default;
    // Work of `total` units (bytes) begins.
    virtual void begin(QWidget* parent, const QString& label, qint64 total) = 0;
    // `done` units are done; false when the user cancelled.
    virtual bool advance(qint64 done) = 0;
    // The work ended (completed, cancelled or failed).
    virtual void end() = 0;
};
using ProgressSeam = Seam<ProgressPresenter>;

// The progress of one piece of work, from construction to destruction. advance()
// may be called for every small step: the presenter hears of it about once per
// step of 1 MiB (and at the end), so the cost stays small.
class Progress final
{
public:
    Progress(QWidget* parent, const QString& label, qint64 total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // False once the user has cancelled.
    bool advance(qint64 done);

    static constexpr qint64 kReportStep = qint64(1024) * 1024;

private:
    ProgressPresenter& m_presenter;
    qint64 m_total;
    qint64 m_nextReport = 0;
    bool m_cancelled = false;
};

} // namespace qm::ui
