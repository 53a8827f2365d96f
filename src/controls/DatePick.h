#pragma once

#include <QDate>
#include <QVariant>
#include <QWidget>

#include <optional>

class QCheckBox;
class QDateEdit;

namespace qm::ui {

// A date picker with a check box: it holds a date (box ticked) or no date (box
// cleared, the date greyed out). Its stored form is the text yyyy-mm-dd or null.
// A caption label that names this picker as its buddy also names the inner check
// box and date field for assistive technology.
class DatePick final : public QWidget
{
    Q_OBJECT

public:
    explicit DatePick(QWidget* parent = nullptr);

    std::optional<QDate> date() const;
    // No date (std::nullopt or an invalid date) clears the box and shows today greyed out.
    void setDate(const std::optional<QDate>& date);
    bool hasDate() const;
    void clear() { setDate(std::nullopt); }

    // "yyyy-mm-dd" or a null QVariant.
    QVariant storedText() const;
    // A stored value: a date, or text that reads as one; anything else is no date.
    void setStoredText(const QVariant& value);

    QCheckBox* checkBox() const { return m_check; }
    QDateEdit* dateEdit() const { return m_edit; }

signals:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void nameParts();

    QCheckBox* m_check = nullptr;
    QDateEdit* m_edit = nullptr;
};

} // namespace qm::ui
