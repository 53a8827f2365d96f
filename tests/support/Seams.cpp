/*
 * Answers message boxes and file dialogs from queues filled beforehand, recording each request
 * before an answer is taken.
 */
#include "support/Seams.h"

namespace qmtest {

qm::ui::Answer RecordedMessages::present(QWidget*, const QString& text, qm::ui::Icon icon)
{
    m_shown.append({text, icon});
    if (icon != qm::ui::Icon::Question)
        return qm::ui::Answer::Ok;
    if (m_answers.isEmpty())
        return qm::ui::Answer::No;
    const Reply reply = m_answers.takeFirst();
    // The reply has already left the queue, so a question raised inside this callback takes the
    // next answer, not this one again.
    if (reply.meanwhile)
        reply.meanwhile();
    return reply.answer;
}

QStringList RecordedMessages::texts() const
{
    QStringList out;
    for (const Shown& s : m_shown)
        out.append(s.text);
    return out;
}

std::optional<QString> ScriptedFileDialogs::present(QWidget*, const qm::ui::FileDialogRequest& request)
{
    m_requests.append(request);
    return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
}

} // namespace qmtest
