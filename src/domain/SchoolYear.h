#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// School years and terms as the evaluation lists offer them.
namespace qm {

struct SchoolTerm
{
    QString firstYear;
    QString secondYear;
    QString term; // "一" or "二"
};

// The term a date falls in: September to December start a school year (this year,
// next year, "一"); January to August end one (last year, this year, "二").
SchoolTerm schoolTermOf(const QDate& today);

// The years the year lists offer, rising: from 2000 to next year, so that the term
// of today is always among them.
QStringList schoolYearChoices(const QDate& today);

// "一", "二".
QStringList termChoices();

// A school year as every window, list and printed form shows it: "2023～2024", with
// the term after it in brackets when one is given ("2023～2024(一)"). The query's
// statements build the same text in SQL.
QString schoolYearText(const QString& firstYear, const QString& secondYear, const QString& term = {});

} // namespace qm
