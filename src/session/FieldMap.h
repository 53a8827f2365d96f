#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <span>

class QWidget;

namespace qm {
class Recordset;
}

namespace Const {

// How a column's value is shown and typed.
enum class FieldKind
{
    Text,   // as stored; an empty box is stored as empty text, never null
    Date,   // stored as yyyy-mm-dd or null; shown on a card in the short date form
    Number, // shown in plain decimal form; typed as the number the text begins with
    Whole   // the same, stored as a whole number (rounded half away from zero)
};

// One column of a table as the windows show it: on a card (a value label) and in an
// editor (a box). A null name means the column has no widget of that kind.
struct Field
{
    const char* column;
    const char* cardLabel;
    const char* editorBox;
    FieldKind kind = FieldKind::Text;
};

// The columns of a window bound to its widgets, found once by object name when
// the map is made (a missing widget is a programming fault and raises at once, not
// a null pointer later). Labels, line boxes, multi-line boxes, drop-down lists and
// date pickers are understood.
class FieldMap final
{
public:
    enum class Side
    {
        Card,
        Editor
    };
    FieldMap(QWidget* root, std::span<const Field> fields, Side side);

    // Shows the current row of `rs`; a label also shows its whole text as a tooltip,
    // for values wider than the label.
    void load(const qm::Recordset& rs) const;
    // Empties every widget (a card with no student).
    void clear() const;
    // Writes every widget's value into the current row of `rs` (texts as typed).
    void store(qm::Recordset& rs) const;

    // The widget of a column (nullptr when the map has none).
    QWidget* widget(const QString& column) const;

private:
    struct Binding
    {
        QString column;
        FieldKind kind;
        QWidget* widget;
    };
    QList<Binding> m_bindings;
};

// Shows a stored value in a widget of any kind the map understands, and reads one back.
void showValue(QWidget* widget, FieldKind kind, const QVariant& value);
QVariant typedValue(const QWidget* widget, FieldKind kind);

} // namespace Const
