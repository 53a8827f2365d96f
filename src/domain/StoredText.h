#pragma once

#include <QString>

namespace qm {

// A typed text as it is stored: exactly as typed, and an empty box as empty text,
// never null (the SQL drivers bind a null QString as NULL).
inline QString storedText(const QString& typed)
{
    return typed.isNull() ? QStringLiteral("") : typed;
}

} // namespace qm
