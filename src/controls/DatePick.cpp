#include "controls/DatePick.h"

#include "controls/DateText.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace qm::ui {

namespace {

// A date field that Tab leaves at once rather than walking its year, month and day;
// the arrow keys and the mouse still choose the part to change. Besides its shown
// form it takes a date typed whole as 20040506 or 2004/5/6 (see typedDate); text
// that is no possible date leaves the date as it was.
class WholeDateEdit final : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

    QValidator::State validate(QString& input, int& pos) const override
    {
        if (m_beforeTyping) {
            // Typed whole: taken as it stands, never padded or corrected while typed.
            if (typedDate(input))
                return QValidator::Acceptable;
            if (isTypedDatePrefix(input))
                return QValidator::Intermediate;
        }
        return QDateEdit::validate(input, pos);
    }

    void fixup(QString& input) const override
    {
        if (const auto d = typedDate(input))
            input = d->toString(displayFormat());
        else
            input = m_beforeTyping.value_or(date()).toString(displayFormat()); // not a date: the one it had
    }

protected:
    // A key typed over the whole text, or while a date typed whole is under way,
    // edits the text freely; otherwise the field edits its year, month and day.
    // The free text is not handed to the field's own section tracking (which would
    // put the shown form back at each key): it is read when the field is left or
    // Enter is pressed.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool typing = (!event->text().isEmpty() && event->text().at(0).isPrint() &&
                             !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) ||
                            event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
        if (typing && (m_beforeTyping || lineEdit()->selectedText() == lineEdit()->text())) {
            if (!m_beforeTyping)
                m_beforeTyping = date();
            const QSignalBlocker quiet(lineEdit());
            lineEdit()->event(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (m_beforeTyping) { // moves the cursor in the typed text
                const QSignalBlocker quiet(lineEdit());
                lineEdit()->event(event);
                return;
            }
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            settleTyped();
            break;
        default:
            break;
        }
        QDateEdit::keyPressEvent(event);
    }

    // Reached by the keyboard, the whole date is selected, so that a date can be
    // typed over it at once.
    void focusInEvent(QFocusEvent* event) override
    {
        QDateEdit::focusInEvent(event);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
            event->reason() == Qt::ShortcutFocusReason)
            selectAll();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        settleTyped();
        QDateEdit::focusOutEvent(event);
    }

    QDateTime dateTimeFromText(const QString& text) const override
    {
        if (const auto d = typedDate(text))
            return QDateTime(*d, time());
        return QDateEdit::dateTimeFromText(text);
    }

    // Skips QDateTimeEdit's own handling on purpose: that one walks the sections.
    bool focusNextPrevChild(bool next) override
    {
        return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
    }

private:
    // Ends a date typed whole: the date it names, or the one before it was typed.
    void settleTyped()
    {
        if (!m_beforeTyping)
            return;
        const QDate before = *m_beforeTyping;
        m_beforeTyping.reset();
        setDate(typedDate(lineEdit()->text()).value_or(before));
    }

    std::optional<QDate> m_beforeTyping; // set while a date is typed whole
};

} // namespace

DatePick::DatePick(QWidget* parent) : QWidget(parent), m_check(new QCheckBox(this)), m_edit(new WholeDateEdit(this))
{
    m_check->setObjectName(QStringLiteral("check"));
    m_edit->setObjectName(QStringLiteral("date"));
    m_edit->setCalendarPopup(true);
    m_edit->setDisplayFormat(QLatin1String(kStoredDateFormat));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_check);
    layout->addWidget(m_edit, 1);
    setFocusProxy(m_check);
    setSizePolicy(m_edit->sizePolicy());
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
        m_edit->setEnabled(on);
        emit changed();
    });
    connect(m_edit, &QDateEdit::dateChanged, this, &DatePick::changed);
    clear();
}

std::optional<QDate> DatePick::date() const
{
    if (!m_check->isChecked())
        return std::nullopt;
    return m_edit->date();
}

void DatePick::setDate(const std::optional<QDate>& date)
{
    const bool has = date && date->isValid();
    m_edit->setDate(has ? *date : QDate::currentDate());
    m_check->setChecked(has);
    m_edit->setEnabled(has);
}

bool DatePick::hasDate() const
{
    return m_check->isChecked();
}

QVariant DatePick::storedText() const
{
    return storedDate(date());
}

void DatePick::setStoredText(const QVariant& value)
{
    setDate(dateFromStored(value));
}

void DatePick::showEvent(QShowEvent* event)
{
    nameParts();
    QWidget::showEvent(event);
}

void DatePick::nameParts()
{
    // The caption is the picker's own accessible name or the text of the label whose
    // buddy it is; the inner controls carry it, as they are what the reader announces.
    QString caption = accessibleName();
    if (caption.isEmpty() && parentWidget()) {
        for (const QLabel* label : parentWidget()->findChildren<QLabel*>())
            if (label->buddy() == this) {
                caption = label->text().remove(QLatin1Char('&'));
                break;
            }
    }
    if (caption.isEmpty())
        return;
    m_check->setAccessibleName(caption);
    m_check->setAccessibleDescription(QStringLiteral("有日期"));
    m_edit->setAccessibleName(caption);
}

} // namespace qm::ui
