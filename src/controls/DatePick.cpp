#include "controls/DatePick.h"

#include "controls/DateText.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>

namespace qm::ui {

namespace {

// A date field that Tab leaves at once rather than walking its year, month and day;
// the arrow keys and the mouse still choose the part to change.
class WholeDateEdit final : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    // Skips QDateTimeEdit's own handling on purpose: that one walks the sections.
    bool focusNextPrevChild(bool next) override
    {
        return QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
    }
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
