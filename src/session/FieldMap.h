#pragma once

#include "domain/Fields.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <span>

class QWidget;

namespace qm {
class Recordset;
}

namespace qm::ui {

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
    // Shows stored values, column by column (a column the map has and `values` has
    // not is emptied).
    void load(const QVariantMap& values) const;
    // Empties every widget (a card with no student).
    void clear() const;
    // Writes every widget's value into the current row of `rs` (texts as typed).
    void store(qm::Recordset& rs) const;
    // Every widget's value by its column (texts as typed), for a store to write.
    QVariantMap values() const;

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

} // namespace qm::ui
