#include "PasswordHash.h"

#include "Error.h"

#include <sodium.h>

namespace qm {

namespace {

void ensureSodium()
{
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
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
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
        const QByteArray utf8 = typed.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
    }
    const QString clear = stored.isValid() && !stored.isNull() ? stored.toString() : QString();
    return typed == clear;
}

} // namespace qm
