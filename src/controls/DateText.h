#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace qm::ui {

// Dates are stored as the text yyyy-mm-dd, or null for no date.
inline constexpr const char* kStoredDateFormat = "yyyy-MM-dd";

// The date a stored value stands for: a date value, or text that reads as a date
// (yyyy-m-d or yyyy/m/d, with or without a time). Anything else is no date.
std::optional<QDate> dateFromStored(const QVariant& value);
// A date as a user types it: 2004-05-06 (also 2004-5-6), 20040506 or 2004/5/6,
// blanks around it ignored. An impossible date (2004-02-30) or any other text is
// no date.
std::optional<QDate> typedDate(const QString& text);
// True when `text` can still become a typed date as more is typed ("2004-0", "2004/5").
bool isTypedDatePrefix(const QString& text);
// The stored form of a date: "yyyy-mm-dd", or null when there is no date.
QVariant storedDate(const std::optional<QDate>& date);
// A stored value as shown on a card: the system's short date form for a date,
// the text as it is for anything else, empty text for null.
QString shortDateText(const QVariant& value);

} // namespace qm::ui
