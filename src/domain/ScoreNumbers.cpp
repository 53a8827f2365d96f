/*
 * Turns typed text into numbers and numbers into text, and checks weights. Reading is lenient and
 * falls back to 0, while totals are rounded on their decimal digits, not in binary, so that the
 * result agrees with the number a user sees.
 */
#include "domain/ScoreNumbers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace qm {

namespace {

// The ASCII form of a character that can be part of a number, or 0.
char numberChar(QChar c)
{
    char16_t u = c.unicode();
    // U+FF15 (full-width 5) becomes 0x35, the ASCII digit.
    if (u >= 0xFF01 && u <= 0xFF5E) // full-width forms of ASCII
        u = char16_t(u - 0xFF01 + 0x21);
    if ((u >= '0' && u <= '9') || u == '.' || u == '+' || u == '-' || u == 'e' || u == 'E')
        return char(u);
    return 0;
}

} // namespace

double numericValue(const QString& text)
{
    QByteArray number;
    bool digits = false, point = false, exponent = false, exponentDigits = false;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        // A character that cannot be in a number gives 0, fits no branch and ends the loop. The
        // empty sign branch only lets the sign reach the append: "-5" is taken whole, "5-3" stops
        // at 5.
        const char ch = numberChar(c);
        const char last = number.isEmpty() ? 0 : number.back();
        if (ch >= '0' && ch <= '9') {
            (exponent ? exponentDigits : digits) = true;
        } else if (ch == '.' && !point && !exponent) {
            point = true;
        } else if ((ch == '+' || ch == '-') && (number.isEmpty() || last == 'e' || last == 'E')) {
        } else if ((ch == 'e' || ch == 'E') && digits && !exponent) {
            exponent = true;
        } else {
            break;
        }
        number.append(ch);
    }
    if (!digits)
        return 0;
    // An exponent mark without digits is not part of the number ("85e" is 85).
    if (exponent && !exponentDigits)
        number.truncate(int(std::max(number.lastIndexOf('e'), number.lastIndexOf('E'))));
    bool ok = false;
    const double value = number.toDouble(&ok);
    // "1e999" is beyond a double and gives 0.
    return ok && std::isfinite(value) ? value : 0;
}

QString totalText(double value)
{
    if (!std::isfinite(value))
        return {};
    const QString shortest = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = shortest.indexOf(u'.');
    QString whole = dot < 0 ? shortest : shortest.left(dot);
    QString fraction = dot < 0 ? QString() : shortest.mid(dot + 1);
    // Only the fifth decimal decides: 0.00005 has "5" there and rounds up to 0.0001.
    const bool up = fraction.size() > 4 && fraction.at(4) >= u'5';
    fraction = fraction.left(4).leftJustified(4, u'0');
    QString digits = whole + fraction;
    if (up) {
        // Carries through nines across the point: 9.99996 gives "99999", then "00000", and the
        // prepended 1 makes 10.0000.
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits.at(i) == u'9'; --i)
            digits[i] = u'0';
        if (i < 0)
            digits.prepend(u'1');
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    whole = digits.left(digits.size() - 4);
    fraction = digits.right(4);
    // -0.00001 leaves only zeros, so the minus sign is dropped.
    const bool zero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (value < 0 && !zero ? QStringLiteral("-") : QString()) + whole + u'.' + fraction;
}

QString plainNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return value.toString();
        // Negative zero compares equal to 0 and is replaced, so it shows without a sign.
        return QString::number(d == 0 ? 0.0 : d, 'f', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

bool weightsMakeHundred(double first, double second, double third)
{
    const double sum = first + second + third;
    // An error of 1e-14 in the sum shrinks to nothing in the rounding, while 99.9999999 gives
    // 99999999900 and fails.
    return std::round(sum * 1e9) == 100e9;
}

} // namespace qm
