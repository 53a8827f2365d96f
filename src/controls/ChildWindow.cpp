#include "controls/ChildWindow.h"

#include "controls/DesktopSettings.h"
#include "controls/Twips.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

namespace qm::ui {

namespace {

const char* const kOpenSize = "qmOpenSize";

// The frame of a child window around its content: border on three sides, title bar on top.
QSize childChrome(const QWidget* window)
{
    const QStyle* style = window->style();
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
    return {2 * frame, title + frame};
}

// While a popup (the list of a drop-down, a date picker's calendar, a menu) is open,
// Esc and Enter belong to it: accepting the shortcut override keeps the window's own
// Esc and Enter shortcuts from firing, and the key goes on to the popup, which closes
// itself (Esc) or takes its entry (Enter). One filter serves the whole application.
class PopupKeys final : public QObject
{
public:
    explicit PopupKeys(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("qmPopupKeys")); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (plain && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
                event->accept();
        }
        return QObject::eventFilter(watched, event);
    }
};

void ensurePopupKeys()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<PopupKeys*>(QStringLiteral("qmPopupKeys"), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new PopupKeys(app));
}

// Writes a child window's place when it closes.
class PlaceKeeper final : public QObject
{
public:
    PlaceKeeper(QMdiSubWindow* sub, QString key) : QObject(sub), m_sub(sub), m_key(std::move(key))
    {
        sub->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_sub && event->type() == QEvent::Close && m_sub->isVisible() && !m_sub->isMinimized())
            desktopSettings()->setValue(m_key, m_sub->geometry());
        return QObject::eventFilter(watched, event);
    }

private:
    QMdiSubWindow* m_sub;
    QString m_key;
};

} // namespace

void showKeyInTooltip(QAbstractButton* button, const QKeySequence& key);

void addButtonKey(QWidget* window, QAbstractButton* button, const QKeySequence& key)
{
    ensurePopupKeys();
    auto* shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
    showKeyInTooltip(button, key);
}

void showKeyInTooltip(QAbstractButton* button, const QKeySequence& key)
{
    const QString keyText = key.toString(QKeySequence::NativeText);
    const QString tip = button->toolTip().isEmpty() ? button->text().remove(QLatin1Char('&')) : button->toolTip();
    button->setToolTip(tip + QStringLiteral(" (") + keyText + QLatin1Char(')'));
}

void addRefreshKey(QWidget* window, std::function<void()> refresh)
{
    ensurePopupKeys();
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), window);
    shortcut->setObjectName(QStringLiteral("keyRefresh"));
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, std::move(refresh));
}

void addUsualKeys(QWidget* window)
{
    // The buttons every browser names alike, and the keys users expect for them.
    const struct
    {
        const char* button;
        QKeySequence key;
    } keys[] = {
        {"cmdAdd", QKeySequence(Qt::CTRL | Qt::Key_N)},       {"cmdEdit", QKeySequence(Qt::Key_F2)},
        {"cmdDel", QKeySequence(QKeySequence::Delete)},       {"cmdPrint", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"cmdStuExport", QKeySequence(Qt::CTRL | Qt::Key_E)}, {"cmdQuery", QKeySequence(Qt::Key_F5)},
    };
    // In the student window the family grid has buttons of its own: with the focus in
    // that grid, Ctrl+N, F2 and Del act on the family member.
    QWidget* family = window->findChild<QWidget*>(QStringLiteral("dg_Family"));
    const auto familyButton = [&](const char* name) -> QAbstractButton* {
        const QString alt = QLatin1String(name).startsWith(QLatin1String("cmd"))
                                ? QStringLiteral("cmdFam") + QLatin1String(name + 3)
                                : QString();
        return family ? window->findChild<QAbstractButton*>(alt) : nullptr;
    };
    for (const auto& k : keys) {
        auto* button = window->findChild<QAbstractButton*>(QLatin1String(k.button));
        if (!button)
            continue;
        QAbstractButton* alt = familyButton(k.button);
        auto* shortcut = new QShortcut(k.key, window);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button, alt, family] {
            QWidget* focus = QApplication::focusWidget();
            QAbstractButton* target = alt && focus && (focus == family || family->isAncestorOf(focus)) ? alt : button;
            if (target->isEnabled() && target->isVisible())
                target->click();
        });
        showKeyInTooltip(button, k.key);
        if (alt)
            showKeyInTooltip(alt, k.key);
    }
    if (auto* close = window->findChild<QAbstractButton*>(QStringLiteral("cmdClose"))) {
        // The frame's child window closes itself on the platform's close keys; Ctrl+W
        // is added where the platform's are others.
        const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
        if (QKeySequence::keyBindings(QKeySequence::Close).contains(ctrlW))
            showKeyInTooltip(close, ctrlW);
        else
            addButtonKey(window, close, ctrlW);
    }
    // A double click on a list entry or a grid row changes it, as 修改 does.
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QTreeView*>(view) && view->inherits("qm::ui::KeyedTree"))
            continue; // a double click opens or closes a node of the class tree
        const char* editName = view->objectName() == QLatin1String("dg_Family") ? "cmdFamEdit" : "cmdEdit";
        if (auto* edit = window->findChild<QAbstractButton*>(QLatin1String(editName)))
            QObject::connect(view, &QAbstractItemView::doubleClicked, edit, [edit](const QModelIndex& index) {
                if (index.isValid() && edit->isEnabled() && edit->isVisible())
                    edit->click();
            });
    }
}

void setUpChildWindow(QWidget* window, int outerWidthTwips, int outerHeightTwips, QAbstractButton* defaultButton,
                      QAbstractButton* cancelButton)
{
    const QSize inner = QSize(twips(outerWidthTwips), twips(outerHeightTwips)) - childChrome(window);
    // The designed size, or more where the contents ask for it; the layout's minimum
    // stays the smallest size, so a small work area can still show the whole window.
    const QSize open = window->sizeHint().expandedTo(inner).expandedTo(window->minimumSizeHint());
    window->setProperty(kOpenSize, open);
    window->resize(open);
    if (defaultButton)
        setDefaultButton(window, defaultButton);
    if (cancelButton)
        setCancelButton(window, cancelButton);
    addUsualKeys(window);
}

QSize designedOuterSize(const QWidget* window)
{
    const QSize inner = window->property(kOpenSize).toSize();
    return inner.isValid() ? inner + childChrome(window) : QSize();
}

void placeChildWindow(QMdiSubWindow* sub, QMdiArea* area, const QString& placeKey)
{
    const QSize room = area->viewport()->size();
    const QSize least = sub->minimumSizeHint();
    sub->setMinimumSize(least);
    QSize want = sub->widget() ? designedOuterSize(sub->widget()) : QSize();
    if (!want.isValid())
        want = sub->sizeHint();
    QPoint at(0, 0);
    if (!placeKey.isEmpty()) {
        const QRect saved = desktopSettings()->value(placeKey).toRect();
        if (saved.isValid()) {
            want = saved.size();
            at = saved.topLeft();
        }
        new PlaceKeeper(sub, placeKey);
    }
    const QSize size = want.boundedTo(room).expandedTo(least);
    // Wholly inside the work area where it fits; its title bar always reachable.
    at.setX(qBound(0, at.x(), qMax(0, room.width() - size.width())));
    at.setY(qBound(0, at.y(), qMax(0, room.height() - size.height())));
    sub->resize(size);
    sub->move(at);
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
    ensurePopupKeys();
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(esc, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible())
            button->click();
    });
}

void setDefaultButton(QWidget* window, QAbstractButton* button)
{
    ensurePopupKeys();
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
