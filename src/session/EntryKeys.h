#pragma once

#include <QString>

namespace Const {

// List entry keys: "b" followed by the identifier of the row the entry stands for.
inline QString entryKeyOf(const QString& id)
{
    return QLatin1Char('b') + id;
}
inline QString entryIdOf(const QString& key)
{
    return key.mid(1);
}

} // namespace Const
