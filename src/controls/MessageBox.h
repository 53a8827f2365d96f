#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace qm::ui {

// Every message box of the program is titled "操作提示". Notices and refusals carry
// the warning icon and OK, questions the question icon and Yes/No (No cancels),
// completion notices the information icon.
enum class Icon
{
    Warning,
    Question,
    Information
};

enum class Answer
{
    Ok,
    Yes,
    No
};

inline constexpr const char* kMessageTitle = "操作提示";

// Shows message boxes. The real one opens QMessageBox; a test installs a
// RecordedMessages to read what was said and answer questions without a human.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual Answer present(QWidget* parent, const QString& text, Icon icon) = 0;
};

// Installs the presenter that every box goes through; nullptr restores the real boxes.
void setMessagePresenter(MessagePresenter* presenter);

void notice(QWidget* parent, const QString& text);      // warning, OK
void information(QWidget* parent, const QString& text); // information, OK
bool ask(QWidget* parent, const QString& text);         // question, Yes/No; true for Yes

// A presenter that records every box and answers questions from a queue (No when
// the queue is empty). Installs itself for its lifetime.
class RecordedMessages final : public MessagePresenter
{
public:
    struct Shown
    {
        QString text;
        Icon icon;
    };

    RecordedMessages();
    ~RecordedMessages() override;

    Answer present(QWidget* parent, const QString& text, Icon icon) override;

    void answerNext(Answer answer) { m_answers.append(answer); }
    const QList<Shown>& shown() const { return m_shown; }
    QStringList texts() const;
    QString last() const { return m_shown.isEmpty() ? QString() : m_shown.last().text; }
    void clear() { m_shown.clear(); }

private:
    QList<Shown> m_shown;
    QList<Answer> m_answers;
    MessagePresenter* m_previous = nullptr;
};

} // namespace qm::ui
