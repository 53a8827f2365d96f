/*
 * Turns a password into the string libsodium stores for it, and checks a typed password against
 * what is stored, be it such a string or an older clear value. The marker at the start of the
 * stored text decides which check applies. Both paths that call libsodium go through its
 * initialisation first.
 */
#include "PasswordHash.h"

#include "Error.h"

#include <sodium.h>

namespace qm {

namespace {

void ensureSodium()
{
    // Runs once, at the first call; sodium_init() returns 1 when the library is already set up,
    // hence >= 0.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(ErrorCode::Unexpected, QStringLiteral("libsodium could not be initialised"));
}

} // namespace

bool isHashForm(const QVariant& stored)
{
    return stored.isValid() && !stored.isNull() && stored.toString().startsWith(QLatin1String(kHashMarker));
}

QString hashPassword(const QString& password)
{
    ensureSodium();
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                     crypto_pwhash_MEMLIMIT_INTERACTIVE);
    sodium_memzero(utf8.data(), size_t(utf8.size())); // the password's bytes do not outlive the call
    if (rc != 0)
        throw Error(ErrorCode::Unexpected, QStringLiteral("password hashing ran out of memory"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& typed, const QVariant& stored)
{
    if (isHashForm(stored)) {
        ensureSodium();
        const QByteArray hash = stored.toString().toLatin1();
        if (hash.size() >= crypto_pwhash_STRBYTES)
            return false; // longer than any string libsodium writes: malformed
        QByteArray utf8 = typed.toUtf8();
        const bool ok = crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
        sodium_memzero(utf8.data(), size_t(utf8.size()));
        return ok;
    }
    // A null value counts as the empty password, so only an empty entry matches it.
    const QString clear = stored.isValid() && !stored.isNull() ? stored.toString() : QString();
    return typed == clear;
}

} // namespace qm
