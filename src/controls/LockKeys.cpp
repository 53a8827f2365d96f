#include "controls/LockKeys.h"

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <utility>

// The platform headers come last: Xlib's macros (Bool, Status, None, KeyPress)
// would clash with the Qt headers.
#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(QM_HAVE_X11) && QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#define QM_READ_XKB 1
#endif

namespace qm::ui {

namespace {

#if defined(Q_OS_WIN)

LockKeys::Reader windowsReader()
{
    return [](LockKey key) -> std::optional<bool> {
        const int vk = key == LockKey::Caps ? VK_CAPITAL : key == LockKey::Num ? VK_NUMLOCK : VK_SCROLL;
        // The low bit of the key state is the toggle.
        return (GetKeyState(vk) & 1) != 0;
    };
}

#elif defined(QM_READ_XKB)

// Reads the keyboard indicators by name through the X connection Qt opened; none
// when the program does not run on X11 (offscreen, Wayland) or the server lacks
// the keyboard extension. A keymap without an indicator leaves that lock guessed.
LockKeys::Reader xkbReader()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return {};
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
        return {};
    const std::array<Atom, 3> names = {XInternAtom(display, "Caps Lock", False),
                                       XInternAtom(display, "Num Lock", False),
                                       XInternAtom(display, "Scroll Lock", False)};
    return [display, names](LockKey key) -> std::optional<bool> {
        Bool on = False;
        if (!XkbGetNamedIndicator(display, names[static_cast<std::size_t>(key)], nullptr, &on, nullptr, nullptr))
            return std::nullopt;
        return on != False;
    };
}

#endif

} // namespace

LockKeys::Reader LockKeys::platformReader()
{
#if defined(Q_OS_WIN)
    return windowsReader();
#elif defined(QM_READ_XKB)
    return xkbReader();
#else
    return {};
#endif
}

std::optional<LockKey> LockKeys::fromQtKey(int key)
{
    switch (key) {
    case Qt::Key_CapsLock:
        return LockKey::Caps;
    case Qt::Key_NumLock:
        return LockKey::Num;
    case Qt::Key_ScrollLock:
        return LockKey::Scroll;
    default:
        return std::nullopt;
    }
}

LockKeys::LockKeys(QObject* parent) : LockKeys(platformReader(), parent) {}

LockKeys::LockKeys(Reader reader, QObject* parent) : QObject(parent), m_poll(new QTimer(this))
{
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &LockKeys::refresh);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &LockKeys::refresh);
    setReader(std::move(reader));
}

LockKeys::~LockKeys() = default;

void LockKeys::pressed(LockKey key)
{
    const std::optional<bool> read = m_reader ? m_reader(key) : std::nullopt;
    if (set(key, read ? *read : !isOn(key)))
        emit changed();
}

void LockKeys::refresh()
{
    if (!m_reader)
        return;
    bool any = false;
    for (LockKey key : {LockKey::Caps, LockKey::Num, LockKey::Scroll}) {
        if (const std::optional<bool> read = m_reader(key))
            any = set(key, *read) || any;
    }
    if (any)
        emit changed();
}

void LockKeys::setReader(Reader reader)
{
    m_reader = std::move(reader);
    if (m_reader)
        m_poll->start();
    else
        m_poll->stop();
    refresh();
}

bool LockKeys::set(LockKey key, bool on)
{
    bool& stored = m_on[index(key)];
    if (stored == on)
        return false;
    stored = on;
    return true;
}

} // namespace qm::ui
