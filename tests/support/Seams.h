#pragma once

// Test doubles of the platform seams: message boxes recorded and answered from a
// queue, file dialogs answered from a queue, long work cancelled or failed at a chosen
// point. Each installs itself for its lifetime.

#include "data/Error.h"
#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"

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

// Stands in for the progress dialog: records each piece of work and cancels it once
// `cancelAt` units are done, or fails it there (as a full disk or a lost connection
// would) with `failAt` (neither by default).
class ScriptedProgress final : public qm::ui::ProgressPresenter
{
public:
    ScriptedProgress() : m_scope(this) {}

    void begin(QWidget*, const QString& label, qint64 total) override { m_begun.append({label, total}); }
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
    qm::ui::ProgressSeam::Scope m_scope;
};

} // namespace qmtest
