#pragma once

#include "session/Guard.h"

#include <QDialog>
#include <QString>

#include <memory>

class QWidget;

// What every editor dialog does: open for adding or changing and check its boxes.
namespace qm::ui {

enum class EditorMode
{
    Add,
    Change
};

// Opens an editor as a modal dialog and hands it its mode: Editor(mode, args..., parent). An editor whose
// constructor raises (the row it should change was deleted by another user) shows
// the standard message through the guard and does not open. True when accepted.
template <typename Editor, typename... Args> bool runEditor(QWidget* parent, EditorMode mode, Args&&... args)
{
    std::unique_ptr<Editor> editor;
    if (!guard(parent, [&] { editor = std::make_unique<Editor>(mode, std::forward<Args>(args)..., parent); }))
        return false;
    return editor->exec() == QDialog::Accepted;
}

// A required box: false, with `notice` shown and the focus in `box`, when `text`
// is empty or blanks only. The text itself is stored as typed.
bool requireText(QWidget* box, const QString& text, const QString& notice);

} // namespace qm::ui
