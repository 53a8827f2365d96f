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
    for (const char* format : {"yyyy-M-d", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(datePart, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return std::nullopt;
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
