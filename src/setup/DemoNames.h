#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qm::setup::demo {

// A home town: province and city for the native place, a district for the
// address, and the codes that go with them.
struct Place
{
    QString province; // empty for the municipalities
    QString city;
    QString district;
    QString areaCode; // first six digits of an identity card number
    QString postcode;
    QString phoneArea; // long-distance prefix
};

struct Department
{
    QString name;
    QString code; // two digits of the student number
    QStringList classes;
    int femalePercent = 50;
    QStringList certificates; // skill certifications typical of the subjects
};

const QList<Department>& departments();
const QList<Place>& places();
const QStringList& commonSurnames(); // drawn most often
const QStringList& otherSurnames();
const QStringList& maleGivenChars();
const QStringList& femaleGivenChars();
const QStringList& minorities();
const QStringList& streets();
const QStringList& mobilePrefixes();
const QStringList& parentWorkplaces(); // "%1" is the home city
const QStringList& studentMemos();

struct Award
{
    QString reason;
    QString detail;
};
const QList<Award>& prizes();
const QList<Award>& punishments(); // "%1" in the detail is a number of hours

} // namespace qm::setup::demo
