#include "Seams.h"

namespace qmtest {

qm::ui::Answer RecordedMessages::present(QWidget*, const QString& text, qm::ui::Icon icon)
{
    m_shown.append({text, icon});
    if (icon != qm::ui::Icon::Question)
        return qm::ui::Answer::Ok;
    return m_answers.isEmpty() ? qm::ui::Answer::No : m_answers.takeFirst();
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
