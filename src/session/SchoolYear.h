#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace qm::ui {
class DropDown;
}

// School years and terms as the evaluation lists offer them.
namespace Const {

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

// Fills the two year lists and the term list and chooses the term of `today`.
void offerSchoolTerms(qm::ui::DropDown& firstYear, qm::ui::DropDown& secondYear, qm::ui::DropDown& term,
                      const QDate& today);

} // namespace Const
