#include "domain/PasswordHash.h"

#include "data/Error.h"
#include "data/Log.h"

#include <QRegularExpression>

#include <sodium.h>

namespace qm {

namespace {

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(ErrorCode::Unexpected, QStringLiteral("libsodium could not be initialised"));
}

// The highest costs a stored hash may ask for: eight times what hashPassword writes.
// Verifying spends the cost the stored string names, so a hash with an absurd one
// (t = 2^32-1) would hold the login for ever, or exhaust the memory.
constexpr quint64 kMaxTimeCost = 8 * quint64(crypto_pwhash_OPSLIMIT_INTERACTIVE);
constexpr quint64 kMaxMemoryKiB = 8 * quint64(crypto_pwhash_MEMLIMIT_INTERACTIVE) / 1024;

// True when the costs the hash names are within the limits; logs why not otherwise.
bool costIsSane(const QString& hash)
{
    static const QRegularExpression form(QStringLiteral("^\\$argon2id\\$(?:v=\\d+\\$)?m=(\\d+),t=(\\d+),p=\\d+\\$"));
    const QRegularExpressionMatch m = form.match(hash);
    if (!m.hasMatch()) {
        log::write(log::Level::Warning, QStringLiteral("stored password hash refused: its cost cannot be read"));
        return false;
    }
    bool memoryOk = false;
    bool timeOk = false;
    const quint64 memory = m.captured(1).toULongLong(&memoryOk);
    const quint64 time = m.captured(2).toULongLong(&timeOk);
    if (!memoryOk || !timeOk || memory > kMaxMemoryKiB || time > kMaxTimeCost) {
        log::write(log::Level::Warning,
                   QStringLiteral("stored password hash refused: cost m=%1 KiB, t=%2 exceeds the limit m=%3 KiB, t=%4")
                       .arg(m.captured(1), m.captured(2))
                       .arg(kMaxMemoryKiB)
                       .arg(kMaxTimeCost));
        return false;
    }
    return true;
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
        if (!costIsSane(stored.toString()))
            return false; // treated as a wrong password
        QByteArray utf8 = typed.toUtf8();
        const bool ok = crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
        sodium_memzero(utf8.data(), size_t(utf8.size()));
        return ok;
    }
    const QString clear = stored.isValid() && !stored.isNull() ? stored.toString() : QString();
    return typed == clear;
}

} // namespace qm
