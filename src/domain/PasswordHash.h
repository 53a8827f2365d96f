#pragma once

#include <QString>
#include <QVariant>

namespace qm {

// Stored password form of Users.UserPwd: libsodium's Argon2id string, which starts
// with the marker "$argon2id$" and carries its own random salt and cost. Any other
// stored value (null and empty text included) is an older clear password; null is
// the empty password.
inline constexpr const char* kHashMarker = "$argon2id$";

bool isHashForm(const QVariant& stored);

// A fresh salted hash of `password`. Raises qm::Error when hashing fails.
QString hashPassword(const QString& password);

// Checks a typed password against a stored value: the hash form is verified with
// its salt; an older clear value must match exactly. A value that carries the
// marker but is malformed never matches.
bool verifyPassword(const QString& typed, const QVariant& stored);

} // namespace qm
