// Record identifiers: 20 digits, the moment of creation followed by a six-digit draw.

#include "data/RecordId.h"
#include "support/TestDb.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

TEST(RecordId, IsTheCurrentSecondFollowedBySixDigits)
{
    static const QRegularExpression twentyDigits(QStringLiteral("^[0-9]{20}$"));
    QSet<QString> suffixes;
    for (int i = 0; i < 2000; ++i) {
        // Seconds bracket the call, so a tick of the clock in between is allowed for.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime before = now.addMSecs(-now.time().msec());
        const QString id = qm::NewRecordID();
        const QDateTime after = QDateTime::currentDateTime();
        ASSERT_TRUE(twentyDigits.match(id).hasMatch()) << id.toStdString();
        const QDateTime stamp = QDateTime::fromString(id.left(14), QStringLiteral("yyyyMMddhhmmss"));
        ASSERT_TRUE(stamp.isValid()) << id.toStdString();
        EXPECT_TRUE(before <= stamp && stamp <= after)
            << id.toStdString() << " made between " << before.toString(Qt::ISODateWithMs).toStdString() << " and "
            << after.toString(Qt::ISODateWithMs).toStdString();
        const int suffix = id.mid(14).toInt();
        EXPECT_GE(suffix, 100000);
        EXPECT_LE(suffix, 999999);
        suffixes.insert(id.mid(14));
    }
    // Draws made within one clock tick must differ (a generator re-seeded from the clock repeats).
    EXPECT_GT(suffixes.size(), 1900);
}

TEST(RecordId, SuffixStaysWithinSixDigits)
{
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const struct
    {
        float draw;
        int suffix;
    } cases[] = {{0.0f, 100000}, {0.5f, 550000}, {belowOne, 999999}};
    for (const auto& c : cases)
        EXPECT_EQ(qm::recordIdSuffix(c.draw), c.suffix) << c.draw;

    // The draws just below 1 never round up to seven digits.
    float r = belowOne;
    for (int i = 0; i < 100000; ++i, r = std::nextafter(r, 0.0f))
        ASSERT_LE(qm::recordIdSuffix(r), 999999) << r;

    EXPECT_EQ(qm::recordIdFrom(QDateTime(QDate(2024, 1, 2), QTime(13, 4, 5)), 0.0f),
              QStringLiteral("20240102130405100000"));
}

} // namespace
