/*
 * Puts four free functions in front of modal message boxes. Each call fetches the presenter in
 * force, either one supplied through the seam or the QMessageBox one kept here, and passes it the
 * text with an icon. The icon alone decides which buttons appear and which answers are possible.
 * Only ask uses the answer; the notices drop it.
 */
#include "controls/MessageBox.h"

#include <QMessageBox>

namespace qm::ui {

namespace {

class RealMessages final : public MessagePresenter
{
public:
    Answer present(QWidget* parent, const QString& text, Icon icon) override
    {
        return presentWithDetail(parent, text, QString(), icon);
    }

    Answer presentWithDetail(QWidget* parent, const QString& text, const QString& detail, Icon icon) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(QString::fromUtf8(kMessageTitle));
        box.setText(text);
        box.setInformativeText(detail);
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
            // Enter accepts with Yes, while Escape or closing the window counts as No, so
            // dismissing a question makes ask return false.
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            break;
        }
        const int r = box.exec();
        // With OK as the sole button, closing the box by any means counts as Ok.
        if (icon != Icon::Question)
            return Answer::Ok;
        return r == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
};

MessagePresenter& presenter()
{
    // Built on first use and kept until the program exits, so the returned reference outlives the
    // call.
    static RealMessages real;
    return MessageSeam::use(real);
}

} // namespace

void notice(QWidget* parent, const QString& text)
{
    presenter().present(parent, text, Icon::Warning);
}

void notice(QWidget* parent, const QString& text, const QString& detail)
{
    if (detail.isEmpty())
        presenter().present(parent, text, Icon::Warning);
    else
        presenter().presentWithDetail(parent, text, detail, Icon::Warning);
}

void information(QWidget* parent, const QString& text)
{
    presenter().present(parent, text, Icon::Information);
}

bool ask(QWidget* parent, const QString& text)
{
    return presenter().present(parent, text, Icon::Question) == Answer::Yes;
}

} // namespace qm::ui
