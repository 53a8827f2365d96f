#include "controls/Progress.h"

#include "controls/MessageBox.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace qm::ui {

namespace {

class RealProgress final : public ProgressPresenter
{
public:
    void begin(QWidget* parent, const QString& label, qint64 total) override
    {
        m_total = std::max<qint64>(total, 1);
        m_dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, kSteps, parent);
        m_dialog->setObjectName(QStringLiteral("TransferProgress"));
        m_dialog->setWindowTitle(QString::fromUtf8(kMessageTitle));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        // Work that ends within a moment shows no dialog at all.
        m_dialog->setMinimumDuration(kShowAfterMs);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setValue(0);
    }

    bool advance(qint64 done) override
    {
        if (!m_dialog)
            return true;
        // A modal dialog handles its events (the cancel button) inside setValue.
        m_dialog->setValue(int(std::min<qint64>(done, m_total) * kSteps / m_total));
        return !m_dialog->wasCanceled();
    }

    void end() override { m_dialog.reset(); }

private:
    static constexpr int kSteps = 1000;
    static constexpr int kShowAfterMs = 500;
    std::unique_ptr<QProgressDialog> m_dialog;
    qint64 m_total = 1;
};

ProgressPresenter& presenter()
{
    static RealProgress real;
    return ProgressSeam::use(real);
}

} // namespace

Progress::Progress(QWidget* parent, const QString& label, qint64 total) : m_presenter(presenter()), m_total(total)
{
    m_presenter.begin(parent, label, total);
}

Progress::~Progress()
{
    m_presenter.end();
}

bool Progress::advance(qint64 done)
{
    if (m_cancelled)
        return false;
    if (done < m_nextReport && done < m_total)
        return true;
    m_nextReport = done + kReportStep;
    m_cancelled = !m_presenter.advance(done);
    return !m_cancelled;
}

} // namespace qm::ui
