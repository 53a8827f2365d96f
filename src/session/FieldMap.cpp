/*
 * Moves values between named columns and the widgets of a window. The constructor resolves each
 * field's widget name for one side, card or editor, into a binding of column, kind and widget.
 * Loading and clearing then send each binding through showValue, and store and values read each
 * one back through typedValue, so the kind decides the format in both directions. The bindings
 * hold plain pointers, so the widgets must outlive the map's use.
 */
#include "session/FieldMap.h"

#include "controls/DatePick.h"
#include "controls/DateText.h"
#include "controls/DropDown.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "domain/ScoreNumbers.h"
#include "domain/StoredText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

namespace qm::ui {

FieldMap::FieldMap(QWidget* root, std::span<const Field> fields, Side side)
{
    for (const Field& f : fields) {
        // A field without a name on this side is skipped, so its column is neither shown nor
        // stored by this map.
        const char* name = side == Side::Card ? f.cardLabel : f.editorBox;
        if (!name)
            continue;
        auto* w = root->findChild<QWidget*>(QLatin1String(name));
        if (!w)
            throw qm::Error(qm::ErrorCode::Unexpected,
                            QStringLiteral("%1 has no control %2").arg(root->objectName(), QLatin1String(name)));
        m_bindings.append({QLatin1String(f.column), f.kind, w});
    }
}

void FieldMap::load(const qm::Recordset& rs) const
{
    for (const Binding& b : m_bindings)
        showValue(b.widget, b.kind, rs.value(b.column));
}

void FieldMap::load(const QVariantMap& values) const
{
    // A missing column yields an invalid QVariant, which showValue treats as null. Unlike
    // widget(), this lookup is case-sensitive.
    for (const Binding& b : m_bindings)
        showValue(b.widget, b.kind, values.value(b.column));
}

QVariantMap FieldMap::values() const
{
    QVariantMap values;
    // If two bindings share a column, the later one's value replaces the earlier one's.
    for (const Binding& b : m_bindings)
        values.insert(b.column, typedValue(b.widget, b.kind));
    return values;
}

void FieldMap::clear() const
{
    for (const Binding& b : m_bindings)
        showValue(b.widget, b.kind, QVariant());
}

void FieldMap::store(qm::Recordset& rs) const
{
    for (const Binding& b : m_bindings)
        rs.setValue(b.column, typedValue(b.widget, b.kind));
}

QWidget* FieldMap::widget(const QString& column) const
{
    for (const Binding& b : m_bindings)
        if (b.column.compare(column, Qt::CaseInsensitive) == 0)
            return b.widget;
    return nullptr;
}

void showValue(QWidget* widget, FieldKind kind, const QVariant& value)
{
    // Null becomes empty text here, which is how clear() empties a text widget.
    const QString text = value.isNull() ? QString() : value.toString();
    QString shown = text;
    if (kind == FieldKind::Date)
        shown = qm::ui::shortDateText(value);
    else if (kind == FieldKind::Number || kind == FieldKind::Whole)
        shown = plainNumber(value);
    // Only labels and line boxes take the formatted text. A date picker gets the raw value, and
    // drop-down lists and multi-line boxes get the unformatted text, whatever the kind.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(shown);
        label->setToolTip(shown);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(shown);
        line->setCursorPosition(0); // a value wider than its box shows from its start
    } else if (auto* pick = qobject_cast<qm::ui::DatePick*>(widget)) {
        pick->setStoredText(value);
    } else if (auto* drop = qobject_cast<qm::ui::DropDown*>(widget)) {
        drop->setSelectedText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
        memo->setPlainText(text);
    }
}

QVariant typedValue(const QWidget* widget, FieldKind kind)
{
    // A date picker answers for itself, so kind plays no part in its result.
    if (auto* pick = qobject_cast<const qm::ui::DatePick*>(widget))
        return pick->storedText();
    // Stays empty for a widget of no known type, and is then converted by kind like an empty box.
    QString text;
    if (auto* drop = qobject_cast<const qm::ui::DropDown*>(widget))
        text = drop->selectedText();
    else if (auto* box = qobject_cast<const QLineEdit*>(widget))
        text = box->text();
    else if (auto* memo = qobject_cast<const QPlainTextEdit*>(widget))
        text = memo->toPlainText();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    switch (kind) {
    case FieldKind::Date:
        return qm::ui::storedDate(qm::ui::dateFromStored(text));
    case FieldKind::Number:
        return numericValue(text);
    case FieldKind::Whole:
        // Clamped first, because llround has no defined result outside the range of a 64-bit
        // integer: 1e19 becomes 9.0e18. Halves round away from zero, so 2.5 gives 3 and -2.5 gives
        // -3.
        return qlonglong(std::llround(std::clamp(numericValue(text), -9.0e18, 9.0e18)));
    case FieldKind::Text:
        break;
    }
    return storedText(text);
}

} // namespace qm::ui
