#pragma once

#include "controls/Seam.h"
#include "data/Progress.h"

#include <QPointer>

#include <memory>

class QProgressDialog;
class QWidget;

namespace qm::ui {

// A test's stand-in for every progress dialog, to cancel at a chosen point without
// a human.
using ProgressSeam = Seam<qm::ProgressSink>;

// The one progress dialog of the program: modal over `parent`, shown only when the
// work lasts more than a moment, with a 取消 button. A window hands it to the long
// work it starts; while a test has a stand-in installed, the stand-in hears all.
class ProgressDialog final : public qm::ProgressSink
{
public:
    explicit ProgressDialog(QWidget* parent);
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    void begin(const QString& label, qint64 total) override;
    bool advance(qint64 done) override;
    void end() override;

private:
    QPointer<QWidget> m_parent;
    qm::ProgressSink* m_standIn = nullptr;
    std::unique_ptr<QProgressDialog> m_dialog;
    qint64 m_total = 1;
};

} // namespace qm::ui
