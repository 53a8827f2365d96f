#pragma once

// Fixtures for tests that drive the real windows offscreen: a prepared database
// opened as the session connection, message boxes recorded and answered by the
// test, and the shutdown caught instead of ending the test process.

#include "controls/MessageBox.h"
#include "support/College.h"
#include "support/Seams.h"
#include "support/TestDb.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

#include <memory>

namespace qmtest {

class SessionTest : public PreparedDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    qmtest::RecordedMessages& messages() { return *m_messages; }
    // How many times the shutdown ran.
    int shutdowns() const { return *m_shutdowns; }

private:
    std::unique_ptr<qmtest::RecordedMessages> m_messages;
    std::shared_ptr<int> m_shutdowns = std::make_shared<int>(0);
};

// A session test on the small college (College::small) and the rows that the
// suite adds in fill().
class CollegeSessionTest : public SessionTest
{
protected:
    void SetUp() override;
    virtual void fill(College& college) { (void)college; }
};

// A child widget of `parent` by object name; fails the test when missing.
template <typename T> T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no control " << name;
    return w;
}

// Runs `trigger` (a click that opens a dialog with exec()) and, once the dialog is
// the active modal widget, `act` on it. A dialog still open after `act` is rejected,
// so no test can hang on it. Returns whether a dialog opened.
bool driveModal(const std::function<void()>& trigger, const std::function<void(QDialog&)>& act);

// True when argon2-cffi (an independent reader) accepts `password` for the stored hash.
bool argon2Verifies(const QString& hash, const QString& password);

} // namespace qmtest
