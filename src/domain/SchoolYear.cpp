/*
 * Derives the school year, its term and the choices for the lists from a given date, and joins
 * them into display text.
 */
#include "domain/SchoolYear.h"

#include <algorithm>

namespace qm {

SchoolTerm schoolTermOf(const QDate& today)
{
    const int year = today.year();
    // 2024-09-01 gives 2024, 2025, "一"; 2024-08-31 gives 2023, 2024, "二".
    if (today.month() > 8)
        return {QString::number(year), QString::number(year + 1), QStringLiteral("一")};
    return {QString::number(year - 1), QString::number(year), QStringLiteral("二")};
}

QStringList schoolYearChoices(const QDate& today)
{
    const int last = today.year() + 1;
    QStringList years;
    // With a clock set to 1999 the list starts at 1998, so last year stays on offer.
    for (int y = std::min(2000, today.year() - 1); y <= last; ++y)
        years << QString::number(y);
    return years;
}

QStringList termChoices()
{
    return {QStringLiteral("一"), QStringLiteral("二")};
}

QString schoolYearText(const QString& firstYear, const QString& secondYear, const QString& term)
{
    QString text = firstYear + QStringLiteral("～") + secondYear;
    if (!term.isEmpty())
        text += QLatin1Char('(') + term + QLatin1Char(')');
    return text;
}

} // namespace qm
