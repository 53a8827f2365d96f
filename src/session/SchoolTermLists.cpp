/*
 * Fills the two year lists with the same years and the term list with its terms, then selects the
 * school term of today by text.
 */
#include "session/SchoolTermLists.h"

#include "controls/DropDown.h"
#include "domain/SchoolYear.h"

namespace qm::ui {

void offerSchoolTerms(qm::ui::DropDown& firstYear, qm::ui::DropDown& secondYear, qm::ui::DropDown& term,
                      const QDate& today)
{
    const QStringList years = schoolYearChoices(today);
    firstYear.addItems(years);
    secondYear.addItems(years);
    term.addItems(termChoices());
    // Uses the same date as the year choices.
    const SchoolTerm now = schoolTermOf(today);
    firstYear.setSelectedText(now.firstYear);
    secondYear.setSelectedText(now.secondYear);
    term.setSelectedText(now.term);
}

} // namespace qm::ui
