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
// The stored form of a date: "yyyy-mm-dd", or null when there is no date.
QVariant storedDate(const std::optional<QDate>& date);
// A stored value as shown on a card: the system's short date form for a date,
// the text as it is for anything else, empty text for null.
QString shortDateText(const QVariant& value);

} // namespace qm::ui
