#pragma once

#include <QString>

namespace qm {

// Class tree keys: "a" followed by a ClassID; the root, the institution (not a
// row of Classes), is "a0".
inline constexpr const char* kClassRootKey = "a0";
inline constexpr const char* kClassRootText = "Fernhollow";

// A node's class identifier: its key without the first character ("0" for the root).
inline QString classIdOf(const QString& key)
{
    return key.mid(1);
}
inline QString classKeyOf(const QString& classId)
{
    return QLatin1Char('a') + classId;
}

// List entry keys: "b" followed by the identifier of the row the entry stands for.
inline QString entryKeyOf(const QString& id)
{
    return QLatin1Char('b') + id;
}
inline QString entryIdOf(const QString& key)
{
    return key.mid(1);
}

} // namespace qm
