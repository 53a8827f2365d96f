#pragma once

// The evaluations that the store and window suites share, on the small college:
// the class 测评班 (c3, under 计算机系) with five students r0101 … r0105, and their
// evaluations of 2025～2026: in term 二 two tied at 90 (r0101 with a memo, r0102),
// one at 85, one with no total, and one of another class's student (sB, 99); in
// term 一 one for r0101 (70, ranked 7).

#include "domain/SchoolYear.h"
#include "support/College.h"

#include <QString>
#include <QVariant>

namespace qmtest {

inline const qm::SchoolTerm kScoreTermTwo{"2025", "2026", "二"};
inline const qm::SchoolTerm kScoreTermOne{"2025", "2026", "一"};

// One evaluation with the scores and weights every shared one has (85×20, 90×70, 78×10).
inline void putScore(College& college, const QString& id, const QString& stu, const qm::SchoolTerm& term,
                     const QVariant& total, int order, const QVariant& memo = {})
{
    college.insert("Score", {{"ID", id},
                             {"StuID", stu},
                             {"SYear1", term.firstYear},
                             {"SYear2", term.secondYear},
                             {"STerm", term.term},
                             {"SDate", "2026-01-15"},
                             {"SMoral", 85.0},
                             {"SMoralPer", 20.0},
                             {"SMind", 90.0},
                             {"SMindPer", 70.0},
                             {"SGmy", 78.0},
                             {"SGmyPer", 10.0},
                             {"STotal", total},
                             {"SOrder", order},
                             {"SMemo", memo}});
}

// The class, its students and the evaluations above (the small college must be in place).
inline void putScores(College& college)
{
    college.cls("c3", "测评班", "d1");
    for (const char* no : {"0102", "0101", "0103", "0104", "0105"})
        college.student(QString("r") + no, "c3", no, QString("学生") + no);
    putScore(college, "e1", "r0101", kScoreTermTwo, 90.0, 0, "优秀");
    putScore(college, "e2", "r0102", kScoreTermTwo, 90.0, 0);
    putScore(college, "e3", "r0103", kScoreTermTwo, 85.0, 0);
    putScore(college, "e4", "r0104", kScoreTermTwo, QVariant(), 0);
    putScore(college, "e5", "r0101", kScoreTermOne, 70.0, 7);
    putScore(college, "e6", "sB", kScoreTermTwo, 99.0, 5);
}

} // namespace qmtest
