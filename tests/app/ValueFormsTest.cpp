// One routine per kind of value, and the form each gives, in one table: dates,
// stored numbers and totals, the editor's total, school years and terms.
#include "controls/DateText.h"
#include "domain/SchoolYear.h"
#include "domain/ScoreNumbers.h"

#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ValueForms, EveryKindOfValueHasOneFormEverywhere)
{
    // The system's short date form of the program's locale (Chinese: 2024/1/12).
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const struct
    {
        const char* kind;
        std::function<QString()> shown;
        const char* expected;
    } cases[] = {
        {"stored date", [] { return qm::ui::storedDate(QDate(2024, 1, 12)).toString(); }, "2024-01-12"},
        {"no date", [] { return qm::ui::storedDate(std::nullopt).toString(); }, ""},
        {"date on a card", [] { return qm::ui::shortDateText(QStringLiteral("2024-01-12")); }, "2024/1/12"},
        {"typed date with slashes", [] { return qm::ui::shortDateText(QStringLiteral("2004/5/6")); }, "2004/5/6"},
        {"stored total", [] { return qm::plainNumber(87.8); }, "87.8"},
        {"stored whole number", [] { return qm::plainNumber(90.0); }, "90"},
        {"stored total of the form", [] { return qm::plainNumber(66.39); }, "66.39"},
        {"null number", [] { return qm::plainNumber(QVariant()); }, ""},
        {"total in the editor", [] { return qm::totalText(87.8); }, "87.8000"},
        {"school year", [] { return qm::schoolYearText("2023", "2024"); }, "2023～2024"},
        {"school year and term", [] { return qm::schoolYearText("2023", "2024", "一"); }, "2023～2024(一)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shown(), QString::fromUtf8(c.expected)) << c.kind;
    QLocale::setDefault(was);
}

} // namespace
