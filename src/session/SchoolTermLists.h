#pragma once

#include <QDate>

namespace qm::ui {

class DropDown;

// Fills the two year lists and the term list and chooses the term of `today`.
void offerSchoolTerms(qm::ui::DropDown& firstYear, qm::ui::DropDown& secondYear, qm::ui::DropDown& term,
                      const QDate& today);

} // namespace qm::ui
