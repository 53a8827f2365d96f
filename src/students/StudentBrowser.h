#pragma once

#include "EntryBrowser.h"

namespace qm {
class Recordset;
}

// The student window as its editors see it (FrmStudentUpdate, FrmFamilyUpdate):
// the selected class and student entry, the number on the card, the card and
// family views to refresh, and the family result set.
class StudentBrowser : public Const::EntryBrowser
{
public:
    // The student number shown on the card (Lbl_StuNo).
    virtual QString cardStudentNo() const = 0;
    virtual void ShowStuDetail(const QString& stuId) = 0;
    virtual void ShowStuFamily(const QString& stuId) = 0;
    // The family members of the current student; its current row is the grid's.
    virtual qm::Recordset& rsFamily() = 0;

protected:
    ~StudentBrowser() = default;
};
