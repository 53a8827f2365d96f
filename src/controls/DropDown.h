#pragma once

#include <QComboBox>

namespace qm::ui {

// A drop-down list without typing: the user picks one of its items. Items are
// cleared, added, counted and read with QComboBox's own clear(), addItem(),
// count() and itemText(); the selected position is -1 when no item is selected.
class DropDown final : public QComboBox
{
    Q_OBJECT

public:
    explicit DropDown(QWidget* parent = nullptr);

    int selectedIndex() const { return currentIndex(); }
    // -1 (or any position out of range) selects nothing.
    void setSelectedIndex(int index);
    // Empty text when nothing is selected.
    QString selectedText() const;
    // Selects the first item whose text equals `text` exactly; none when no item does.
    void setSelectedText(const QString& text);

signals:
    // The selection changed (by the user or by the program).
    void selectionChanged(int index);
};

} // namespace qm::ui
