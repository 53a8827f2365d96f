#pragma once

// Another user whose transaction is still open while the code under test runs, for
// the races that locks decide.

#include "data/Connection.h"
#include "support/TestDb.h"

#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <thread>

namespace qmtest {

// Runs `theirs` in a transaction of another user (a connection of its own, on a
// thread of its own) and, while that transaction is open, `mine` on the test's
// thread. On PostgreSQL the other user commits once a session waits for one of its
// locks, so `mine` has met them; it fails the test when `mine` ended without ever
// waiting. On SQLite, whose transaction holds the database's write lock whole, it
// commits at once and `mine` waits for that lock (or comes after it).
inline void duringAnotherUsersTransaction(const qm::ConnectionSettings& settings, Db db,
                                          const std::function<void(qm::Connection&)>& theirs,
                                          const std::function<void()>& mine)
{
    std::promise<void> ready;
    std::atomic<bool> mineDone = false;
    bool waited = false;
    QString failure;    // of `theirs`, told before `mine` runs
    QString endFailure; // of the commit
    std::thread other([&] {
        // A Qt SQL connection belongs to the thread that opened it: open it here.
        qm::Connection conn;
        conn.setSettings(settings);
        qm::Connection watcher;
        watcher.setSettings(settings);
        bool began = false;
        try {
            conn.open();
            watcher.open();
            conn.beginTrans();
            began = true;
            theirs(conn);
        } catch (const qm::Error& e) {
            failure = e.detail();
        }
        ready.set_value();
        try {
            if (db == Db::PostgreSQL && failure.isEmpty()) {
                for (int i = 0; i < 2000 && !waited && !mineDone; ++i) {
                    QSqlQuery q = watcher.query(
                        QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity "
                                       "WHERE datname = current_database() AND wait_event_type = 'Lock'"));
                    waited = q.next() && q.value(0).toInt() > 0;
                    if (!waited)
                        QThread::msleep(5);
                }
            }
            if (began)
                failure.isEmpty() ? conn.commitTrans() : conn.rollbackTrans();
        } catch (const qm::Error& e) {
            endFailure = e.detail();
        }
    });
    ready.get_future().wait();
    std::exception_ptr thrown;
    if (failure.isEmpty()) {
        try {
            mine();
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    mineDone = true;
    other.join();
    if (thrown)
        std::rethrow_exception(thrown);
    EXPECT_TRUE(failure.isEmpty()) << "the other user failed: " << failure.toStdString();
    EXPECT_TRUE(endFailure.isEmpty()) << "the other user's commit failed: " << endFailure.toStdString();
    if (db == Db::PostgreSQL) {
        EXPECT_TRUE(waited) << "nothing waited for the other user's locks";
    }
}

} // namespace qmtest
