#pragma once

#include <QString>
#include <QStringList>

// What an editor dialog reads of the browser window that opened it and writes
// back into it: the class selected in its tree and the entry selected in its
// list. A browser implements it (often through a sub-interface with its own
// detail views and result sets) and passes itself to its editors, so that an
// editor never reaches into the browser's widgets.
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

class EntryBrowser
{
public:
    // The class identifier of the selected tree node ("0" for the root).
    virtual QString selectedClassId() const = 0;
    // The identifier, text and further columns (numbered from 1) of the list's
    // selected entry. Raise qm::Error(NoCurrentRow) when the list is empty.
    virtual QString selectedEntryId() const = 0;
    virtual QString selectedEntryText() const = 0;
    virtual QString selectedEntryColumn(int column) const = 0;
    // Replaces the selected entry's text and further columns.
    virtual void setSelectedEntry(const QString& text, const QStringList& columns) = 0;
    // Adds an entry for row `id` at the end of the list and selects it.
    virtual void addEntry(const QString& id, const QString& text, const QStringList& columns) = 0;

protected:
    ~EntryBrowser() = default;
};

} // namespace Const
