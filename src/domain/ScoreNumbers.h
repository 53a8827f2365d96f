#pragma once

#include <QString>
#include <QVariant>

// The numbers of an evaluation as typed, shown and checked, the same in every
// window that shows them.
namespace qm {

// The number a box's text begins with: blanks anywhere are ignored, "." is the
// decimal point, an optional sign may lead and an exponent ("1e3") may follow;
// reading stops at the first character that cannot continue the number. Full-width
// digits, point and signs (typed with a Chinese input method) read as their ASCII
// forms. No number at the start, or one beyond the range of a double, gives 0.
double numericValue(const QString& text);

// A total as the editor shows it: exactly four decimals, at least one digit before
// the point, "." as the point, rounded half away from zero on the number's
// shortest decimal form ("87.8000", "0.0001" for 0.00005). Empty for a value that
// is not finite. A result that rounds to zero has no minus sign.
QString totalText(double value);

// A stored number in its plain decimal form without trailing zeros ("87.8", "90",
// "0.0000001"); empty for null. Other values show as their text.
QString plainNumber(const QVariant& value);

// Whether three weights add up to 100 as decimals: the binary sum is compared after
// rounding to nine decimal places, so 10.1 + 64.1 + 25.8 passes and 20 + 70 + 10.5
// does not.
bool weightsMakeHundred(double first, double second, double third);

} // namespace qm
