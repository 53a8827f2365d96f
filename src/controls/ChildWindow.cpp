#include "controls/ChildWindow.h"

#include "controls/Twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QWidget>

namespace qm::ui {

void setUpChildWindow(QWidget* window, int outerWidthTwips, int outerHeightTwips, QAbstractButton* defaultButton,
                      QAbstractButton* cancelButton)
{
    const QStyle* style = window->style();
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
    const QSize inner(twips(outerWidthTwips) - 2 * frame, twips(outerHeightTwips) - title - frame);
    window->setFixedSize(window->sizeHint().expandedTo(inner));
    if (defaultButton)
        setDefaultButton(window, defaultButton);
    if (cancelButton)
        setCancelButton(window, cancelButton);
}

void closeChildWindow(QWidget* content)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(content->parentWidget()))
        sub->close();
    else
        content->close();
}

void setCancelButton(QWidget* window, QAbstractButton* button)
{
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(esc, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
}

void setDefaultButton(QWidget* window, QAbstractButton* button)
{
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setDefault(true);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), window);
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(enter, &QShortcut::activated, button, [button] {
            QWidget* focus = QApplication::focusWidget();
            if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
                return;
            if (auto* other = qobject_cast<QAbstractButton*>(focus); other && other != button) {
                other->click();
                return;
            }
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
}

} // namespace qm::ui
