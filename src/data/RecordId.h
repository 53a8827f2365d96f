#pragma once

#include <QDateTime>
#include <QString>

namespace qm {

// A new record identifier: the local date and time as yyyyMMddhhmmss followed by
// a six-digit pseudo-random number 100000-999999; always 20 digits.
QString NewRecordID();

// The parts, for tests: the random suffix made from a draw 0 <= r < 1, and the
// identifier made from a given moment and draw.
int recordIdSuffix(float r);
QString recordIdFrom(const QDateTime& when, float r);

} // namespace qm
