#pragma once

#include "data/Error.h"
#include "data/RowChange.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

namespace qm {

class Connection;
class Recordset;

// The users who may log in (table Users): the login check, the list of the
// administration window, adding, changing and deleting a user, and the change of
// one's own password. Passwords are stored as their hash (domain/PasswordHash.h);
// an older clear value is still accepted and replaced by its hash at the next
// login. User numbers are unique without regard to letter case.
class UserStore final
{
public:
    explicit UserStore(Connection& conn) : m_conn(conn) {}

    // A user as the list shows it.
    struct User
    {
        QString userNo;
        QString userName; // empty when none is stored
    };

    enum class LoginOutcome
    {
        UnknownUser,
        WrongPassword,
        Success
    };
    struct Login
    {
        LoginOutcome outcome = LoginOutcome::UnknownUser;
        User user; // on success: the user as stored (the number in its stored letter case)
    };
    // Checks a typed number and password. The number matches in any letter case;
    // the password must match exactly. On success an older clear value is replaced
    // by the hash of the typed password (see replaceClearPassword). Raises qm::Error.
    Login logIn(const QString& typedUserNo, const QString& typedPassword);

    // Replaces the stored clear value `clearValue` (null: the empty password) of the
    // user by the hash of `password`, but only while the user still holds that very
    // value: a password set meanwhile by another session is never overwritten. True
    // when replaced. A failure is logged, not raised: the clear value then stays and
    // is replaced at the next login.
    bool replaceClearPassword(const QString& userNo, const QVariant& clearValue, const QString& password);

    // Opens `rs` on every user (UserNo, UserName), by number. The set's changes stay
    // in the copy (LockMode::BatchOptimistic): the window shows there what was stored.
    void openUsers(Recordset& rs);

    // The user as stored now; raises qm::Error(RowNotFound) when another user has
    // deleted or renumbered it.
    User user(const QString& userNo);

    // Adds a user, the password stored as its hash. Taken when the number is held
    // already (in any letter case), nothing written. Returns what was stored.
    std::variant<User, Taken> add(const QString& userNo, const QString& userName, const QString& password);

    // Changes the user `before` (as read by user()) to the number and name given;
    // the password only when one is given. The administrator keeps its number.
    // Taken when the number is held by another user. Changed when another user
    // renamed it meanwhile, unless `overwrite` is Always. Raises
    // qm::Error(RowNotFound) when the user was deleted or renumbered by another user
    // meanwhile. Nothing is written but on success.
    std::variant<User, Taken, Changed> change(const User& before, const QString& userNo, const QString& userName,
                                              const std::optional<QString>& password,
                                              Overwrite overwrite = Overwrite::IfUnchanged);

    // The administrator (the user numbered Admin) cannot be deleted.
    static bool mayRemove(const QString& userNo);
    enum class Removal
    {
        Removed,
        Refused // the administrator: nothing deleted
    };
    // Deletes a user. Raises qm::Error(RowNotFound) when it is gone already.
    Removal remove(const QString& userNo);

    enum class PasswordChange
    {
        NoUser,   // the user is gone (deleted or renumbered meanwhile)
        WrongOld, // the old password does not match what is stored
        Mismatch, // the new password and its repetition differ
        Stored
    };
    // Replaces a user's password by the hash of `newPassword`, once the old one
    // matches the value stored at this moment (either form) and the repetition
    // matches the new one, checked in this order. Raises qm::Error.
    PasswordChange changePassword(const QString& userNo, const QString& oldPassword, const QString& newPassword,
                                  const QString& repeated);

private:
    Connection& m_conn;
};

} // namespace qm
