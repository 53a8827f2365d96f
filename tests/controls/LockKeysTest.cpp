// The lock key states: read from a reader where one exists, guessed from the
// presses where none does.

#include "controls/LockKeys.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using qm::ui::LockKey;
using qm::ui::LockKeys;

constexpr LockKey kKeys[] = {LockKey::Caps, LockKey::Num, LockKey::Scroll};

// A keyboard whose indicators the test sets; an empty entry cannot be read.
struct FakeKeyboard
{
    LockKeys::Reader reader()
    {
        return [this](LockKey key) { return state[static_cast<std::size_t>(key)]; };
    }
    std::array<std::optional<bool>, 3> state{false, false, false};
};

TEST(LockKeysTest, QtKeysOfTheLocks)
{
    EXPECT_EQ(LockKeys::fromQtKey(Qt::Key_CapsLock), LockKey::Caps);
    EXPECT_EQ(LockKeys::fromQtKey(Qt::Key_NumLock), LockKey::Num);
    EXPECT_EQ(LockKeys::fromQtKey(Qt::Key_ScrollLock), LockKey::Scroll);
    EXPECT_EQ(LockKeys::fromQtKey(Qt::Key_Insert), std::nullopt);
    EXPECT_EQ(LockKeys::fromQtKey(Qt::Key_A), std::nullopt);
}

TEST(LockKeysTest, OffscreenHasNoReader)
{
    EXPECT_FALSE(LockKeys::platformReader());
}

TEST(LockKeysTest, WithoutAReaderPressesFlipTheLocks)
{
    LockKeys locks(LockKeys::Reader{});
    QSignalSpy changed(&locks, &LockKeys::changed);
    for (LockKey key : kKeys) {
        SCOPED_TRACE(static_cast<int>(key));
        EXPECT_FALSE(locks.isOn(key));
        locks.pressed(key);
        EXPECT_TRUE(locks.isOn(key));
        locks.refresh(); // nothing to read: the guess stays
        EXPECT_TRUE(locks.isOn(key));
        locks.pressed(key);
        EXPECT_FALSE(locks.isOn(key));
    }
    EXPECT_EQ(changed.count(), 6);
}

TEST(LockKeysTest, WithAReaderTheLocksFollowItAndIgnorePresses)
{
    FakeKeyboard keyboard;
    keyboard.state = {true, false, true};
    LockKeys locks(keyboard.reader());
    EXPECT_TRUE(locks.isOn(LockKey::Caps));
    EXPECT_FALSE(locks.isOn(LockKey::Num));
    EXPECT_TRUE(locks.isOn(LockKey::Scroll));

    QSignalSpy changed(&locks, &LockKeys::changed);
    // A press the keyboard did not act on (the lock was switched elsewhere
    // before) leaves what the keyboard says.
    locks.pressed(LockKey::Caps);
    EXPECT_TRUE(locks.isOn(LockKey::Caps));
    EXPECT_EQ(changed.count(), 0);

    // Switched while another program had the focus: the next read shows it.
    keyboard.state = {false, true, true};
    locks.refresh();
    EXPECT_FALSE(locks.isOn(LockKey::Caps));
    EXPECT_TRUE(locks.isOn(LockKey::Num));
    EXPECT_TRUE(locks.isOn(LockKey::Scroll));
    EXPECT_EQ(changed.count(), 1);
    locks.refresh();
    EXPECT_EQ(changed.count(), 1) << "no change, no signal";
}

TEST(LockKeysTest, ALockTheReaderCannotReadIsGuessed)
{
    FakeKeyboard keyboard;
    keyboard.state = {true, true, std::nullopt};
    LockKeys locks(keyboard.reader());
    EXPECT_FALSE(locks.isOn(LockKey::Scroll));
    locks.pressed(LockKey::Scroll);
    EXPECT_TRUE(locks.isOn(LockKey::Scroll));
    locks.refresh();
    EXPECT_TRUE(locks.isOn(LockKey::Scroll));
    locks.pressed(LockKey::Caps);
    EXPECT_TRUE(locks.isOn(LockKey::Caps)) << "a readable lock does not flip";
}

TEST(LockKeysTest, TheReaderIsPolled)
{
    FakeKeyboard keyboard;
    LockKeys locks(keyboard.reader());
    keyboard.state = {true, true, true};
    EXPECT_TRUE(QTest::qWaitFor([&] { return locks.isOn(LockKey::Caps) && locks.isOn(LockKey::Scroll); }));
}

TEST(LockKeysTest, DroppingTheReaderKeepsTheStatesAndGuessesOn)
{
    FakeKeyboard keyboard;
    keyboard.state = {true, false, false};
    LockKeys locks(keyboard.reader());
    locks.setReader({});
    EXPECT_TRUE(locks.isOn(LockKey::Caps));
    locks.pressed(LockKey::Caps);
    EXPECT_FALSE(locks.isOn(LockKey::Caps));
    locks.setReader(keyboard.reader());
    EXPECT_TRUE(locks.isOn(LockKey::Caps));
}

} // namespace
