#pragma once

#include <QString>

namespace qm {

// A typed text as it is stored: exactly as typed, and an empty box as empty text,
// never null (the SQL drivers bind a null QString as NULL).
inline QString storedText(const QString& typed)
{
    return typed.isNull() ? QStringLiteral("") : typed;
}

// Whether a name has blanks before or after it: it is stored as typed, but the
// editors ask first and the import flags the row.
inline bool hasBlanksAround(const QString& text)
{
    return text != text.trimmed();
}

} // namespace qm
