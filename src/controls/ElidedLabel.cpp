/*
 * Draws a label whose plain one-line text is cut to the room left by frame, margin and indent.
 * Painting, the tooltip and the minimum width share textRect, so they agree on where the text is
 * cut. Text that elides() rules out, or that fits, is left to QLabel.
 */
#include "controls/ElidedLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace qm::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

bool ElidedLabel::elides() const
{
    if (wordWrap())
        return false;
    return textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
}

QRect ElidedLabel::textRect() const
{
    // The room QLabel gives its text: inside the frame and margin, less the indent
    // (half an 'x' for a framed label that sets none).
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int in = indent();
    // The margin is already off the rectangle, so it is subtracted here: an 'x' of 8 pixels with
    // margin 1 gives 8 / 2 - 1 = 3. A result of 0 or less adds no indent.
    if (in < 0 && frameWidth() > 0)
        in = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (in > 0) {
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (align & Qt::AlignLeft)
            r.setLeft(r.left() + in);
        else if (align & Qt::AlignRight)
            r.setRight(r.right() - in);
    }
    return r;
}

QString ElidedLabel::shownText() const
{
    if (!elides())
        return text();
    return fontMetrics().elidedText(text(), kCutTextElide, textRect().width());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    if (!elides())
        return whole;
    // What frame, margin and indent take: a label 100 wide with 90 for text gives 10. The smaller
    // width wins below, so a text shorter than the ellipsis asks for no extra room.
    const int chrome = width() - textRect().width();
    return {std::min(whole.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + chrome), whole.height()};
}

void ElidedLabel::updateToolTip()
{
    const QString tip = isCut() ? text() : QString();
    // Runs on each paint, so an unchanged tooltip is not set again; setting it sends the widget
    // another event.
    if (toolTip() != tip)
        setToolTip(tip);
}

bool ElidedLabel::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        updateToolTip();
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    updateToolTip();
    const QString shown = shownText();
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event); // NOLINT(bugprone-parent-virtual-call): the frame alone, the text drawn below
    QPainter painter(this);
    style()->drawItemText(&painter, textRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

} // namespace qm::ui
