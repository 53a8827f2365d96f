#include "data/RecordId.h"

#include <QRandomGenerator>

namespace qm {

int recordIdSuffix(float r)
{
    // Computed in double precision; r < 1 keeps the result below 1 000 000.
    return int(double(r) * 900000.0 + 100000.0);
}

QString recordIdFrom(const QDateTime& when, float r)
{
    return when.toString(QStringLiteral("yyyyMMddhhmmss")) + QString::number(recordIdSuffix(r));
}

QString NewRecordID()
{
    // A generator seeded once by the system, not re-seeded from the clock on every call:
    // re-seeding makes two identifiers drawn within one clock tick equal.
    const quint32 bits = QRandomGenerator::global()->generate() >> 8; // 24 bits
    const float r = float(bits) * (1.0f / 16777216.0f);               // exactly representable, < 1
    return recordIdFrom(QDateTime::currentDateTime(), r);
}

} // namespace qm
