#include "controls/DropDown.h"

namespace qm::ui {

DropDown::DropDown(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::currentIndexChanged, this, &DropDown::selectionChanged);
}

void DropDown::setSelectedIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

QString DropDown::selectedText() const
{
    return currentIndex() >= 0 ? currentText() : QString();
}

void DropDown::setSelectedText(const QString& text)
{
    setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

} // namespace qm::ui
