/*
 * Reads and writes the rows of Users for the login check, the administration window and the change
 * of one's own password. Each method that adds, changes or deletes a user or sets a password on
 * request works in one transaction: it checks the row, writes it, writes the change log and
 * commits last, so row and log entry stand or fall together. Hashing is done before that
 * transaction begins. The exception is the silent upgrade of a clear password at login, a single
 * conditional UPDATE without a log entry in the change log.
 */
#include "users/UserStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Log.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/Transaction.h"
#include "domain/PasswordHash.h"
#include "domain/Session.h"

namespace qm {

namespace {

const QString kUsers = QStringLiteral("Users");
const QString kUserNo = QStringLiteral("UserNo");
const QString kUserName = QStringLiteral("UserName");
const QString kUserPwd = QStringLiteral("UserPwd");

// A NULL name and an empty one come out equal, so change() does not take the difference for a
// rename by another user.
QString textOf(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Marked noreturn because callers dereference their optional row right after the check that calls
// it.
[[noreturn]] void gone(const QString& userNo, const char* why)
{
    throw Error(ErrorCode::RowNotFound, QStringLiteral("user %1 %2").arg(userNo, QLatin1String(why)));
}

// The insert or update that the unique number refused although the check found it
// free: another user stored the number in between.
bool isTakenMeanwhile(const Error& e)
{
    return e.code() == ErrorCode::UniqueViolation;
}

// What the change log says of a password: never the password or its hash.
const QVariantMap& passwordChanged()
{
    static const QVariantMap value{{kUserPwd, QStringLiteral("password changed")}};
    return value;
}

} // namespace

// Reads the row by the typed number, then lets verifyPassword() judge either stored form. The
// outcome starts as UnknownUser, so a missing row needs no assignment. Typing "ADMIN" for a stored
// "Admin" returns "Admin", because the user is filled from the row and not from the input.
UserStore::Login UserStore::logIn(const QString& typedUserNo, const QString& typedPassword)
{
    Login login;
    const std::optional<QVariantMap> row =
        readRow(m_conn, kUsers, kUserNo, typedUserNo, {kUserNo, kUserName, kUserPwd});
    if (!row)
        return login;
    const QVariant stored = row->value(kUserPwd);
    login.user = {row->value(kUserNo).toString(), textOf(row->value(kUserName))};
    if (!verifyPassword(typedPassword, stored)) {
        login.outcome = LoginOutcome::WrongPassword;
        // Filled before the check, so it is emptied again: a failed login hands out no number or
        // name.
        login.user = {};
        return login;
    }
    login.outcome = LoginOutcome::Success;
    // The result is ignored on purpose: the password was right, so the login succeeds even if the
    // clear value could not be replaced this time.
    if (!isHashForm(stored))
        replaceClearPassword(login.user.userNo, stored, typedPassword);
    return login;
}

bool UserStore::replaceClearPassword(const QString& userNo, const QVariant& clearValue, const QString& password)
{
    try {
        const QString hash = hashPassword(password);
        // The old value in the WHERE clause is the guard: if another session set a password since
        // the row was read, no row matches and 0 is returned. NULL needs its own statement, since
        // "= NULL" matches nothing in SQL.
        const qint64 replaced =
            clearValue.isNull()
                ? m_conn.execute(QStringLiteral("UPDATE Users SET UserPwd = ? WHERE UserNo = ? AND UserPwd IS NULL"),
                                 {hash, userNo})
                : m_conn.execute(QStringLiteral("UPDATE Users SET UserPwd = ? WHERE UserNo = ? AND UserPwd = ?"),
                                 {hash, userNo, clearValue.toString()});
        return replaced > 0;
    } catch (const Error& e) {
        log::write(log::Level::Warning, QStringLiteral("clear password kept: %1").arg(e.detail()));
        return false;
    }
}

void UserStore::openUsers(Recordset& rs)
{
    rs.open(m_conn, QStringLiteral("SELECT UserNo, UserName FROM Users ORDER BY UserNo"), {},
            LockMode::BatchOptimistic);
}

UserStore::User UserStore::user(const QString& userNo)
{
    const std::optional<QVariantMap> row = readRow(m_conn, kUsers, kUserNo, userNo, {kUserNo, kUserName});
    if (!row)
        gone(userNo, "is gone");
    return {row->value(kUserNo).toString(), textOf(row->value(kUserName))};
}

std::variant<UserStore::User, Taken> UserStore::add(const QString& userNo, const QString& userName,
                                                    const QString& password)
{
    // Hashed before the transaction: the hash takes a while, the lock should not.
    const QString hash = hashPassword(password);
    Transaction transaction(m_conn);
    // Gives the usual answer for a number in use; the catch below covers another session inserting
    // the same number between this check and the insert.
    if (takenElsewhere(m_conn, kUsers, kUserNo, userNo, kUserNo, QVariant()))
        return Taken{kUserNo, userNo};
    try {
        insertRow(m_conn, kUsers, {{kUserNo, userNo}, {kUserName, userName}, {kUserPwd, hash}});
    } catch (const Error& e) {
        if (isTakenMeanwhile(e))
            return Taken{kUserNo, userNo};
        throw;
    }
    // The log gets its own map, built without the hash, rather than the values inserted above.
    QVariantMap logged{{kUserNo, userNo}, {kUserName, userName}};
    logged.insert(passwordChanged());
    logAdded(m_conn, kUsers, userNo, logged);
    transaction.commit();
    return User{userNo, userName};
}

// Locks the row, compares it with `before`, then checks the new number, writes and logs. The order
// matters: the comparisons hold only while the lock keeps other sessions from changing the row,
// and each refusal returns before commit().
std::variant<UserStore::User, Taken, Changed> UserStore::change(const User& before, const QString& userNo,
                                                                const QString& userName,
                                                                const std::optional<QString>& password,
                                                                Overwrite overwrite)
{
    // Hashed ahead of the lock, as in add(); nullopt leaves the stored password as it is.
    const std::optional<QString> hash = password ? std::optional<QString>(hashPassword(*password)) : std::nullopt;
    Transaction transaction(m_conn);
    if (!m_conn.lockRow(kUsers, kUserNo, before.userNo, Connection::RowLock::Update))
        gone(before.userNo, "is gone");
    const std::optional<QVariantMap> row = readRow(m_conn, kUsers, kUserNo, before.userNo, {kUserNo, kUserName});
    if (!row)
        gone(before.userNo, "is gone");
    const QString storedNo = row->value(kUserNo).toString();
    // The lookup ignores letter case but this comparison does not: if `before` says "u1" and the
    // row now holds "U1", the user counts as renumbered.
    if (storedNo != before.userNo)
        gone(before.userNo, "was renumbered by another user");
    // What the editor showed must still be what is stored: a change made by another
    // user meanwhile is not overwritten unseen.
    if (overwrite == Overwrite::IfUnchanged && textOf(row->value(kUserName)) != before.userName)
        return Changed{};
    // For the administrator the number passed in is dropped silently, and the returned User
    // carries the stored one, so callers should show that.
    const QString number = session::isAdminNumber(storedNo) ? storedNo : userNo;
    // The stored number goes along as the user's own, so keeping it, or changing only its letter
    // case, is not a clash with itself.
    if (takenElsewhere(m_conn, kUsers, kUserNo, number, kUserNo, storedNo))
        return Taken{kUserNo, number};
    try {
        QVariantMap values{{kUserNo, number}, {kUserName, userName}};
        if (hash)
            values.insert(kUserPwd, *hash);
        updateRow(m_conn, kUsers, kUserNo, storedNo, values);
    } catch (const Error& e) {
        if (isTakenMeanwhile(e))
            return Taken{kUserNo, number};
        throw;
    }
    // Logged under the number it had: a renumbering shows as a change of UserNo.
    LogEntry entry = changeEntry(kUsers, storedNo, *row, {{kUserNo, number}, {kUserName, userName}})
                         .value_or(LogEntry{kUsers, storedNo, ChangeAction::Change, {}, {}});
    // The new password is not among the values compared above. With only a password change, this
    // mark is what makes the entry non-empty and gets it written below.
    if (hash)
        entry.after.insert(passwordChanged());
    if (!entry.after.isEmpty())
        writeLog(m_conn, entry);
    transaction.commit();
    return User{number, userName};
}

bool UserStore::mayRemove(const QString& userNo)
{
    return !session::isAdminNumber(userNo);
}

// Locks and reads the row before deleting it, because the log entry needs the values the row had.
UserStore::Removal UserStore::remove(const QString& userNo)
{
    if (!mayRemove(userNo))
        return Removal::Refused;
    Transaction transaction(m_conn);
    const std::optional<QVariantMap> before = lockedRow(m_conn, kUsers, kUserNo, userNo, {kUserNo, kUserName});
    // A delete that hits no row is treated like a missing one, so no deletion is logged that did
    // not happen.
    if (!before || m_conn.execute(QStringLiteral("DELETE FROM Users WHERE UserNo = ?"), {userNo}) == 0)
        gone(userNo, "is gone");
    logDeleted(m_conn, kUsers, before->value(kUserNo).toString(), *before);
    transaction.commit();
    return Removal::Removed;
}

// Checks run in the order user, old password, repetition. With a wrong old password and a
// differing repetition the answer is WrongOld, although the repetition was compared first.
UserStore::PasswordChange UserStore::changePassword(const QString& userNo, const QString& oldPassword,
                                                    const QString& newPassword, const QString& repeated)
{
    const bool same = newPassword == repeated;
    // Hashing is skipped when the repetition differs; the empty string is never stored, since
    // Mismatch returns before the update.
    const QString hash = same ? hashPassword(newPassword) : QString();
    // The old password is checked against the value stored now, and nobody can
    // change it before the new one is written.
    Transaction transaction(m_conn);
    if (!m_conn.lockRow(kUsers, kUserNo, userNo, Connection::RowLock::Update))
        return PasswordChange::NoUser;
    const std::optional<QVariantMap> row = readRow(m_conn, kUsers, kUserNo, userNo, {kUserPwd});
    if (!row)
        return PasswordChange::NoUser;
    if (!verifyPassword(oldPassword, row->value(kUserPwd)))
        return PasswordChange::WrongOld;
    if (!same)
        return PasswordChange::Mismatch;
    updateRow(m_conn, kUsers, kUserNo, userNo, {{kUserPwd, hash}});
    writeLog(m_conn, LogEntry{kUsers, userNo, ChangeAction::Change, {}, passwordChanged()});
    transaction.commit();
    return PasswordChange::Stored;
}

} // namespace qm
