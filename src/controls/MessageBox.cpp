#include "MessageBox.h"

#include <QMessageBox>

namespace qm::ui {

namespace {

class RealMessages final : public MessagePresenter
{
public:
    Answer present(QWidget* parent, const QString& text, Icon icon) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(QString::fromUtf8(kMessageTitle));
        box.setText(text);
        switch (icon) {
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            break;
        }
        const int r = box.exec();
        if (icon != Icon::Question)
            return Answer::Ok;
        return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
};

RealMessages g_real;
MessagePresenter* g_presenter = nullptr;

MessagePresenter& presenter()
{
    return g_presenter ? *g_presenter : g_real;
}

} // namespace

void setMessagePresenter(MessagePresenter* p)
{
    g_presenter = p;
}

void notice(QWidget* parent, const QString& text)
{
    presenter().present(parent, text, Icon::Warning);
}

void information(QWidget* parent, const QString& text)
{
    presenter().present(parent, text, Icon::Information);
}

bool ask(QWidget* parent, const QString& text)
{
    return presenter().present(parent, text, Icon::Question) == Answer::Yes;
}

RecordedMessages::RecordedMessages() : m_previous(g_presenter)
{
    setMessagePresenter(this);
}

RecordedMessages::~RecordedMessages()
{
    setMessagePresenter(m_previous);
}

Answer RecordedMessages::present(QWidget*, const QString& text, Icon icon)
{
    m_shown.append({text, icon});
    if (icon != Icon::Question)
        return Answer::Ok;
    return m_answers.isEmpty() ? Answer::No : m_answers.takeFirst();
}

QStringList RecordedMessages::texts() const
{
    QStringList out;
    for (const Shown& s : m_shown)
        out.append(s.text);
    return out;
}

} // namespace qm::ui
