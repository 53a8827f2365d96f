#include "controls/DropDown.h"

namespace qm::ui {

DropDown::DropDown(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    // A long list (the 28 school years) shows about twelve entries at a time and scrolls.
    // (Fusion draws its lists as popups over the box, which ignore the limit; the
    // plain list form keeps it.)
    setMaxVisibleItems(12);
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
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
