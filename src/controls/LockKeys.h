#pragma once

#include <QObject>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

class QTimer;

namespace qm::ui {

enum class LockKey
{
    Caps,
    Num,
    Scroll
};

// The states of the lock keys. Where the platform tells them (the keyboard
// indicators on X11, the key state on Windows) they are read from it, so a lock
// switched while another program has the focus shows too; elsewhere (offscreen,
// Wayland) they are guessed from the lock key presses this program sees.
class LockKeys final : public QObject
{
    Q_OBJECT

public:
    // The real state of one lock, or none where it cannot be read.
    using Reader = std::function<std::optional<bool>(LockKey)>;

    // How often the locks are read again while a reader exists.
    static constexpr int kPollMs = 500;

    // The platform's reader; empty where the platform offers none.
    static Reader platformReader();
    // The lock key of a Qt key code, if it is one.
    static std::optional<LockKey> fromQtKey(int key);

    // Uses the platform's reader.
    explicit LockKeys(QObject* parent = nullptr);
    explicit LockKeys(Reader reader, QObject* parent = nullptr);
    ~LockKeys() override;

    bool isOn(LockKey key) const { return m_on[index(key)]; }

    // A press of a lock key that this program saw: a lock that can be read is
    // read again, any other one flips.
    void pressed(LockKey key);
    // Reads every lock that can be read again. Runs on the poll and when the
    // application gains or loses the focus; call it after a lock key's release
    // too, since X11 switches a lock off on the release rather than the press.
    void refresh();
    // Replaces the reader and reads again; with an empty reader the locks keep
    // their last states and follow the presses from then on.
    void setReader(Reader reader);

signals:
    // Some lock's state changed.
    void changed();

private:
    static std::size_t index(LockKey key) { return static_cast<std::size_t>(key); }
    // Stores a state; true when it differs from the one before.
    bool set(LockKey key, bool on);

    Reader m_reader;
    std::array<bool, 3> m_on{};
    QTimer* m_poll = nullptr;
};

} // namespace qm::ui
