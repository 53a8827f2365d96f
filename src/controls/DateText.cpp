/*
 * Converts dates between stored values, typed text and text for display. Reading a stored value is
 * lenient while storedDate writes one fixed form, and shortDateText relies on dateFromStored to
 * tell dates from other text. typedDate judges finished input; isTypedDatePrefix judges input
 * still being typed.
 */
#include "controls/DateText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace qm::ui {

std::optional<QDate> dateFromStored(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? std::optional(value.toDate()) : std::nullopt;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? std::optional(value.toDateTime().date()) : std::nullopt;
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    // The date part only: a time after a blank or a 'T' is ignored.
    const QString datePart = text.section(QRegularExpression(QStringLiteral("[ T]")), 0, 0);
    // M and d take one or two digits, so 2004-5-6 and 2004-05-06 both read. "2004/5/6 10:30"
    // arrives here as "2004/5/6", fails the first format and matches the second.
    for (const char* format : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(datePart, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

std::optional<QDate> typedDate(const QString& text)
{
    // The \2 repeats the first separator, so 2004-5/6 matches neither pattern and is no date.
    static const QRegularExpression dashed(QStringLiteral("^(\\d{4})([-/])(\\d{1,2})\\2(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = dashed.match(t);
    int y = 0;
    int mo = 0;
    int d = 0;
    if (m.hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(3).toInt();
        d = m.captured(4).toInt();
    } else if (m = compact.match(t); m.hasMatch()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    // The patterns check digits only. 20040230 gives 2004, 2 and 30, and QDate turns that into an
    // invalid date.
    const QDate date(y, mo, d);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

bool isTypedDatePrefix(const QString& text)
{
    // Digits, then at most two separators of one kind, each followed by at most two digits.
    static const QRegularExpression prefix(
        QStringLiteral("^\\s*(\\d{0,8}|\\d{4}([-/])(\\d{1,2}\\2\\d{0,2}|\\d{0,2}))\\s*$"));
    // Tests the shape alone: empty text and 2004-13-1 both pass, and typedDate later rejects them.
    return prefix.match(text).hasMatch();
}

QVariant storedDate(const std::optional<QDate>& date)
{
    if (!date || !date->isValid())
        return QVariant();
    return date->toString(QLatin1String(kStoredDateFormat));
}

QString shortDateText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (const auto d = dateFromStored(value))
        return QLocale().toString(*d, QLocale::ShortFormat);
    return value.toString();
}

} // namespace qm::ui
