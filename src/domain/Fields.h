#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace qm {

// How a column's value is shown and typed.
enum class FieldKind
{
    Text,   // as stored; an empty box is stored as empty text, never null
    Date,   // stored as yyyy-mm-dd or null; shown on a card in the short date form
    Number, // shown in plain decimal form; typed as the number the text begins with
    Whole   // the same, stored as a whole number (rounded half away from zero)
};

// One column of a table as the windows show it: on a card (a value label) and in an
// editor (a box), under a caption. A null name means the column has no widget of that
// kind; a null caption, none given here (see fieldCaption in domain/FieldCaptions.h).
struct Field
{
    const char* column;
    const char* cardLabel;
    const char* editorBox;
    FieldKind kind = FieldKind::Text;
    const char* caption = nullptr; // UTF-8, as the card and the editor label the column
};

// The column names of a column table, in its order.
inline QStringList columnsOf(std::span<const Field> fields)
{
    QStringList columns;
    columns.reserve(qsizetype(fields.size()));
    for (const Field& f : fields)
        columns << QString::fromLatin1(f.column);
    return columns;
}

} // namespace qm
