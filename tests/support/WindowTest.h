#pragma once

// Fixtures for tests that drive the real windows offscreen: a prepared database
// opened as the session connection, message boxes recorded and answered by the
// test, and the shutdown caught instead of ending the test process.

#include "MessageBox.h"
#include "TestDb.h"

#include <QString>
#include <QDialog>
#include <QWidget>

#include <functional>

#include <memory>

namespace qmtest {

class SessionTest : public PreparedDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    qm::ui::RecordedMessages& messages() { return *m_messages; }
    // How many times the shutdown ran.
    int shutdowns() const { return *m_shutdowns; }

private:
    std::unique_ptr<qm::ui::RecordedMessages> m_messages;
    std::shared_ptr<int> m_shutdowns = std::make_shared<int>(0);
};

// A child widget of `parent` by object name; fails the test when missing.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no control " << name;
    return w;
}

// Runs `act` on the next modal dialog to open (an editor opened by a click blocks
// in exec(), so the act is scheduled before the click). A dialog still open after
// `act` is rejected so that no test can hang on it; a dialog that never opens
// fails the test.
void whenModal(std::function<void(QDialog*)> act, int timeoutMs = 10000);

// True when argon2-cffi (an independent reader) accepts `password` for the stored hash.
bool argon2Verifies(const QString& hash, const QString& password);

} // namespace qmtest
