#include "controls/EditorDialog.h"

#include "controls/Twips.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace qm::ui {

namespace {

// Orders the keyboard focus on the dialog's first showing, when its layout has placed
// every control, and puts the focus in its first box.
class ScreenOrder final : public QObject
{
public:
    explicit ScreenOrder(QDialog* dialog) : QObject(dialog), m_dialog(dialog) { dialog->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            m_dialog->removeEventFilter(this);
            const QList<QWidget*> order = orderTabsOnScreen(m_dialog);
            for (QWidget* w : order)
                if (w->isEnabled() && !qobject_cast<QPushButton*>(w)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog* m_dialog;
};

// A control the Tab key stops at by itself, not as a part of a larger control.
bool takesTab(const QWidget* w, const QWidget* top)
{
    if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(top))
        return false;
    for (const QWidget* up = w->parentWidget(); up && up != top; up = up->parentWidget())
        if (up->focusPolicy() & Qt::TabFocus)
            return false;
    return true;
}

} // namespace

QList<QWidget*> orderTabsOnScreen(QWidget* top)
{
    struct Stop
    {
        QWidget* widget;
        QRect rect;
        bool button;
    };
    QList<Stop> stops;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (takesTab(w, top))
            stops.append({w, QRect(w->mapTo(top, QPoint(0, 0)), w->size()), qobject_cast<QPushButton*>(w) != nullptr});
    // Boxes in reading order: lines from the top (controls whose middles are within
    // half a control's height of each other share a line), left to right on a line;
    // the push buttons after every box, in the same order.
    const auto before = [](const Stop& a, const Stop& b) {
        if (a.button != b.button)
            return !a.button;
        const int tolerance = qMin(a.rect.height(), b.rect.height()) / 2;
        if (qAbs(a.rect.center().y() - b.rect.center().y()) > tolerance)
            return a.rect.center().y() < b.rect.center().y();
        return a.rect.x() < b.rect.x();
    };
    std::stable_sort(stops.begin(), stops.end(), before);
    QList<QWidget*> order;
    for (const Stop& s : stops)
        order << s.widget;
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
    return order;
}

void prepareEditorDialog(QDialog* dialog, int widthTwips, int heightTwips)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    dialog->setModal(true);
    QSize size = dialog->sizeHint().expandedTo(QSize(twips(widthTwips), twips(heightTwips)));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Never larger than the screen's work area, never smaller than the layout needs.
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size());
    size = size.expandedTo(dialog->minimumSizeHint());
    dialog->setFixedSize(size);
    new ScreenOrder(dialog);
    if (screen) {
        const QRect area = screen->availableGeometry();
        dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void maskPassword(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

} // namespace qm::ui
