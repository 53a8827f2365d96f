#include "controls/Progress.h"

#include "controls/MessageBox.h"

#include <QProgressDialog>

#include <algorithm>

namespace qm::ui {

namespace {

constexpr int kSteps = 1000;
constexpr int kShowAfterMs = 500;

} // namespace

ProgressDialog::ProgressDialog(QWidget* parent) : m_parent(parent) {}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::begin(const QString& label, qint64 total)
{
    m_standIn = &ProgressSeam::use(*this);
    if (m_standIn == this)
        m_standIn = nullptr;
    if (m_standIn) {
        m_standIn->begin(label, total);
        return;
    }
    // At least 1, since advance divides by it.
    m_total = std::max<qint64>(total, 1);
    m_dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, kSteps, m_parent);
    m_dialog->setObjectName(QStringLiteral("TransferProgress"));
    m_dialog->setWindowTitle(QString::fromUtf8(kMessageTitle));
    m_dialog->setWindowModality(Qt::ApplicationModal);
    // Work that ends within a moment shows no dialog at all.
    m_dialog->setMinimumDuration(kShowAfterMs);
    // Reaching the last step neither hides nor resets the dialog; it stays until end.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
}

bool ProgressDialog::advance(qint64 done)
{
    if (m_standIn)
        return m_standIn->advance(done);
    if (!m_dialog)
        return true;
    // A modal dialog handles its events (the cancel button) inside setValue.
    m_dialog->setValue(int(std::min<qint64>(done, m_total) * kSteps / m_total));
    return !m_dialog->wasCanceled();
}

void ProgressDialog::end()
{
    if (m_standIn) {
        m_standIn->end();
        m_standIn = nullptr;
        return;
    }
    m_dialog.reset();
}

} // namespace qm::ui
