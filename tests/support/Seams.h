#pragma once

// Test doubles of the platform seams: message boxes recorded and answered from a
// queue, file dialogs answered from a queue, long work cancelled or failed at a chosen
// point. Each installs itself for its lifetime.

#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Error.h"
#include "support/TestProgress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qmtest {

// Records every box and answers questions from a queue (No when it is empty).
class RecordedMessages final : public qm::ui::MessagePresenter
{
public:
    struct Shown
    {
        QString text;
        qm::ui::Icon icon;
    };

    RecordedMessages() : m_scope(this) {}

    qm::ui::Answer present(QWidget* parent, const QString& text, qm::ui::Icon icon) override;

    // Answers the next question with `answer`; `meanwhile`, when given, runs while
    // the question is open (another user acting before this one answers).
    void answerNext(qm::ui::Answer answer, std::function<void()> meanwhile = {})
    {
        m_answers.append({answer, std::move(meanwhile)});
    }
    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    QString last() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear() { m_shown.clear(); }

private:
    QList<Shown> m_shown;
    struct Reply
    {
        qm::ui::Answer answer;
        std::function<void()> meanwhile;
    };
    QList<Reply> m_answers;
    qm::ui::MessageSeam::Scope m_scope;
};

// Answers each file dialog from a queue of paths and cancels (a cancel when the
// queue is empty) and records every request.
class ScriptedFileDialogs final : public qm::ui::FileDialogPresenter
{
public:
    ScriptedFileDialogs() : m_scope(this) {}

    std::optional<QString> present(QWidget* parent, const qm::ui::FileDialogRequest& request) override;

    void chooseNext(const QString& path) { m_answers.append(path); }
    void cancelNext() { m_answers.append(std::nullopt); }
    const QList<qm::ui::FileDialogRequest>& requests() const { return m_requests; }

private:
    QList<std::optional<QString>> m_answers;
    QList<qm::ui::FileDialogRequest> m_requests;
    qm::ui::FileDialogSeam::Scope m_scope;
};

// Stands in for every progress dialog while it lives (see RecordedProgress).
class ScriptedProgress final : public RecordedProgress
{
public:
    ScriptedProgress() : m_scope(this) {}

private:
    qm::ui::ProgressSeam::Scope m_scope;
};

} // namespace qmtest
