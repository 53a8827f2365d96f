#pragma once

#include <QDate>
#include <QString>

namespace qm {
class Connection;
}

namespace qm::setup {

// What addDemoData added.
struct DemoCounts
{
    int departments = 0;
    int classes = 0;
    int students = 0;
    int bmpPhotos = 0;
    int jpegPhotos = 0;
    int gifPhotos = 0;
    int family = 0;
    int prizes = 0;
    int punishments = 0;
    int certificates = 0;
    int evaluations = 0;
    int archives = 0;
};

// Adds the demo data set to an open, prepared and empty database, in one
// transaction (rolled back on any failure). The same seed gives the same data;
// only the record identifiers differ from run to run.
DemoCounts addDemoData(Connection& conn, int students, quint32 seed);

// The 18-character identity card number: area code, birth date, a three-digit
// sequence (odd last digit for a man, even for a woman) and the check character.
QString idCardNumber(const QString& areaCode, const QDate& birth, int sequence);

// The check character over the first 17 digits (ISO 7064 MOD 11-2, as GB 11643 uses).
QChar idCardCheckChar(const QString& first17);

} // namespace qm::setup
