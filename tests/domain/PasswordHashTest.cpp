// The stored password form: verification spends only a bounded cost.

#include "domain/PasswordHash.h"
#include "data/Log.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

constexpr quint64 kMiB = quint64(1024) * 1024;

// A correct Argon2id string of `password` with the given costs, made by libsodium directly.
QString hashWithCost(const QByteArray& password, quint64 time, quint64 memoryBytes)
{
    EXPECT_GE(sodium_init(), 0);
    char out[crypto_pwhash_STRBYTES];
    EXPECT_EQ(crypto_pwhash_str(out, password.constData(), quint64(password.size()), time, size_t(memoryBytes)), 0);
    return QString::fromLatin1(out);
}

QString lastLogLine()
{
    QFile log(qm::log::filePath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).trimmed().section(QLatin1Char('\n'), -1);
}

TEST(PasswordHash, VerifiesCostsUpToEightTimesTheOwn)
{
    const struct
    {
        const char* what;
        quint64 time;
        quint64 memory;
        bool accepted;
    } cases[] = {
        {"what hashPassword writes", 2, 64 * kMiB, true},
        {"time cost at the limit", 16, 64 * kMiB, true},
        {"time cost over the limit", 17, 64 * kMiB, false},
        {"memory cost over the limit", 1, 512 * kMiB + kMiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A hash over the memory limit is not computed here: its cost is written in by hand.
        QString hash = c.memory > 512 * kMiB ? hashWithCost("right-pw", c.time, 64 * kMiB)
                                             : hashWithCost("right-pw", c.time, c.memory);
        if (c.memory > 512 * kMiB)
            hash.replace(QStringLiteral("m=65536,"), QStringLiteral("m=%1,").arg(c.memory / 1024));
        EXPECT_EQ(qm::verifyPassword(QStringLiteral("right-pw"), hash), c.accepted) << hash.toStdString();
        EXPECT_FALSE(qm::verifyPassword(QStringLiteral("wrong-pw"), hash));
        if (!c.accepted) {
            const QString line = lastLogLine();
            EXPECT_TRUE(line.contains(QStringLiteral("password hash refused"))) << line.toStdString();
            EXPECT_FALSE(line.contains(hash)) << "the hash itself stays out of the log";
        }
    }
}

// An absurd cost is refused at once instead of holding the login.
TEST(PasswordHash, RefusesAbsurdCostsWithoutComputing)
{
    QString hash = qm::hashPassword(QStringLiteral("right-pw"));
    for (const char* cost :
         {"m=65536,t=4294967295,p=1", "m=4294967295,t=2,p=1", "m=65536,t=99999999999999999999,p=1"}) {
        SCOPED_TRACE(cost);
        QString absurd = hash;
        absurd.replace(QStringLiteral("m=65536,t=2,p=1"), QString::fromLatin1(cost));
        ASSERT_NE(absurd, hash);
        EXPECT_FALSE(qm::verifyPassword(QStringLiteral("right-pw"), absurd));
        EXPECT_TRUE(lastLogLine().contains(QStringLiteral("password hash refused")));
    }
}

} // namespace
